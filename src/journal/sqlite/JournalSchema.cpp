#include "journal/sqlite/JournalSchema.h"

#include <iterator>
#include <string>

#include <sqlite3.h>

#include "journal/JournalError.h"
#include "journal/sqlite/SqliteStatement.h"

namespace pixadj {

namespace {

// MIGRATIONS[n] takes a journal from version n to n + 1. Never change one
// that has shipped: add the next.
const char* const MIGRATIONS[] = {
    // 1: the runs and their defects.
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " run_id TEXT NOT NULL UNIQUE,"
    " started_at_ms INTEGER NOT NULL,"
    " station INTEGER NOT NULL,"
    " maker TEXT NOT NULL,"
    " model TEXT NOT NULL,"
    " serial TEXT NOT NULL,"
    " mode INTEGER NOT NULL,"
    " adjust_kind INTEGER NOT NULL,"
    " result INTEGER NOT NULL,"
    " message TEXT NOT NULL,"
    " found INTEGER NOT NULL,"
    " read_back INTEGER NOT NULL,"
    " new_count INTEGER NOT NULL,"
    " checked INTEGER NOT NULL,"
    " duration_ms REAL NOT NULL,"
    " report_path TEXT NOT NULL);"
    "CREATE INDEX runs_by_time ON runs (started_at_ms);"
    "CREATE INDEX runs_by_serial ON runs (serial, started_at_ms);"
    "CREATE TABLE defects ("
    " run INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL,"
    " compensation INTEGER NOT NULL,"
    " x INTEGER NOT NULL,"
    " y INTEGER NOT NULL,"
    " level INTEGER NOT NULL,"
    " reference INTEGER NOT NULL,"
    " flags INTEGER NOT NULL,"
    " from_camera INTEGER NOT NULL,"
    " PRIMARY KEY (run, seq)) WITHOUT ROWID;",
    // 2: the history of a station.
    "CREATE INDEX runs_by_station ON runs (station, started_at_ms);",
    // 3: the runs not yet in the plant's journal.
    "CREATE TABLE outbox (run INTEGER PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE);",
};

void execute(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw JournalError(reason);
    }
}

} // namespace

int JournalSchema::currentVersion()
{
    return static_cast<int>(std::size(MIGRATIONS));
}

int JournalSchema::version(sqlite3* db)
{
    SqliteStatement statement(db, "PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

void JournalSchema::migrate(sqlite3* db)
{
    // Read under the write lock, so that two stations' first runs on one
    // new file do not both migrate it.
    execute(db, "BEGIN IMMEDIATE");
    try {
        const int from = version(db);
        if (from > currentVersion())
            throw JournalError("the journal's schema is version " + std::to_string(from) +
                               ", newer than this module's " + std::to_string(currentVersion()));
        for (int v = from; v < currentVersion(); ++v)
            execute(db, MIGRATIONS[v]);
        if (from != currentVersion())
            execute(db, "PRAGMA user_version = " + std::to_string(currentVersion()));
        execute(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace pixadj
