#include "journal/sqlite/StationJournal.h"

#include <sqlite3.h>

#include "journal/JournalError.h"
#include "journal/sqlite/JournalSchema.h"
#include "journal/sqlite/SqliteStatement.h"
#include "platform/Clock.h"

namespace pixadj {

namespace {

constexpr int BUSY_TRIES = 50;
constexpr uint32_t BUSY_WAIT_MS = 20;

int waitWhileBusy(void*, int tries)
{
    if (tries >= BUSY_TRIES)
        return 0;
    sleepMs(BUSY_WAIT_MS);
    return 1;
}

void execute(sqlite3* db, const char* sql)
{
    SqliteStatement(db, sql).run();
}

const char* const RUN_COLUMNS =
    "id, run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, message, found, "
    "read_back, new_count, checked, duration_ms, report_path";

} // namespace

StationJournal::StationJournal(const std::string& path, Access access)
{
    const int flags = access == Access::Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int status = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(status);
        sqlite3_close(db_);
        throw JournalError(path + ": " + reason);
    }
    try {
        sqlite3_busy_handler(db_, waitWhileBusy, nullptr);
        execute(db_, "PRAGMA foreign_keys = ON");
        if (access == Access::Write) {
            if (SqliteStatement mode(db_, "PRAGMA journal_mode = WAL"); !mode.step() || mode.text(0) != "wal")
                throw JournalError("WAL mode refused");
            execute(db_, "PRAGMA synchronous = FULL");
            JournalSchema::migrate(db_);
        } else if (const int version = JournalSchema::version(db_); version != JournalSchema::currentVersion()) {
            throw JournalError("the journal's schema is version " + std::to_string(version) + ", this pixadj reads " +
                               std::to_string(JournalSchema::currentVersion()));
        }
    } catch (const JournalError& failure) {
        sqlite3_close(db_);
        throw JournalError(path + ": " + failure.what());
    }
}

StationJournal::~StationJournal()
{
    sqlite3_close(db_);
}

bool StationJournal::append(const JournalEntry& entry, bool forThePlant)
{
    execute(db_, "BEGIN IMMEDIATE");
    try {
        SqliteStatement run(db_, "INSERT OR IGNORE INTO runs (run_id, started_at_ms, station, maker, model, serial, "
                                 "mode, adjust_kind, result, message, found, read_back, new_count, checked, "
                                 "duration_ms, report_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                 "?12, ?13, ?14, ?15, ?16)");
        run.bind(1, entry.runId)
            .bind(2, entry.startedAtMs)
            .bind(3, int64_t{entry.station})
            .bind(4, entry.maker)
            .bind(5, entry.model)
            .bind(6, entry.serial)
            .bind(7, int64_t{entry.mode})
            .bind(8, int64_t{entry.adjustKind})
            .bind(9, int64_t{entry.result})
            .bind(10, entry.message)
            .bind(11, int64_t{entry.found})
            .bind(12, int64_t{entry.readBack})
            .bind(13, int64_t{entry.newCount})
            .bind(14, int64_t{entry.checked})
            .bind(15, entry.durationMs)
            .bind(16, entry.reportPath)
            .run();
        const bool added = sqlite3_changes(db_) == 1;
        if (added) {
            const int64_t id = sqlite3_last_insert_rowid(db_);
            SqliteStatement defect(db_, "INSERT INTO defects (run, seq, compensation, x, y, level, reference, "
                                        "flags, from_camera) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            int64_t seq = 0;
            for (const JournalDefect& d : entry.defects) {
                defect.bind(1, id)
                    .bind(2, seq++)
                    .bind(3, int64_t{d.compensation})
                    .bind(4, int64_t{d.x})
                    .bind(5, int64_t{d.y})
                    .bind(6, int64_t{d.level})
                    .bind(7, int64_t{d.reference})
                    .bind(8, int64_t{d.flags})
                    .bind(9, int64_t{d.fromCamera})
                    .run();
            }
            if (forThePlant)
                SqliteStatement(db_, "INSERT INTO outbox (run) VALUES (?1)").bind(1, id).run();
        }
        execute(db_, "COMMIT");
        return added;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<JournalEntry> StationJournal::runs(const HistoryFilter& filter)
{
    std::string sql = std::string("SELECT ") + RUN_COLUMNS + " FROM runs WHERE 1";
    if (filter.serial)
        sql += " AND serial = ?1";
    if (filter.sinceMs)
        sql += " AND started_at_ms >= ?2";
    if (filter.untilMs)
        sql += " AND started_at_ms < ?3";
    if (filter.station)
        sql += " AND station = ?4";
    if (filter.failuresOnly)
        sql += " AND result <> 1";
    if (filter.unsentOnly)
        sql += " AND id IN (SELECT run FROM outbox)";
    sql += " ORDER BY started_at_ms, id";
    SqliteStatement query(db_, sql);
    if (filter.serial)
        query.bind(1, *filter.serial);
    if (filter.sinceMs)
        query.bind(2, *filter.sinceMs);
    if (filter.untilMs)
        query.bind(3, *filter.untilMs);
    if (filter.station)
        query.bind(4, int64_t{*filter.station});

    SqliteStatement defects(db_, "SELECT compensation, x, y, level, reference, flags, from_camera FROM defects "
                                 "WHERE run = ?1 ORDER BY seq");
    std::vector<JournalEntry> entries;
    while (query.step()) {
        JournalEntry& e = entries.emplace_back();
        e.runId = query.text(1);
        e.startedAtMs = query.integer(2);
        e.station = static_cast<uint32_t>(query.integer(3));
        e.maker = query.text(4);
        e.model = query.text(5);
        e.serial = query.text(6);
        e.mode = static_cast<int32_t>(query.integer(7));
        e.adjustKind = static_cast<uint32_t>(query.integer(8));
        e.result = static_cast<int32_t>(query.integer(9));
        e.message = query.text(10);
        e.found = static_cast<uint32_t>(query.integer(11));
        e.readBack = static_cast<uint32_t>(query.integer(12));
        e.newCount = static_cast<uint32_t>(query.integer(13));
        e.checked = static_cast<uint32_t>(query.integer(14));
        e.durationMs = query.real(15);
        e.reportPath = query.text(16);
        if (!filter.withDefects)
            continue;
        defects.bind(1, query.integer(0));
        while (defects.step()) {
            e.defects.push_back({static_cast<uint8_t>(defects.integer(0)), static_cast<uint32_t>(defects.integer(1)),
                                 static_cast<uint32_t>(defects.integer(2)), static_cast<uint16_t>(defects.integer(3)),
                                 static_cast<uint16_t>(defects.integer(4)), static_cast<uint8_t>(defects.integer(5)),
                                 defects.integer(6) != 0});
        }
        defects.reset();
    }
    return entries;
}

void StationJournal::markSent(const std::string& runId)
{
    SqliteStatement(db_, "DELETE FROM outbox WHERE run = (SELECT id FROM runs WHERE run_id = ?1)").bind(1, runId).run();
}

std::string StationJournal::integrity()
{
    SqliteStatement check(db_, "PRAGMA integrity_check");
    std::string findings;
    while (check.step())
        findings += (findings.empty() ? "" : "\n") + check.text(0);
    return findings;
}

} // namespace pixadj
