#include "journal/postgres/PlantJournal.h"

#include <cstdio>
#include <memory>

#include <libpq-fe.h>

#include "journal/JournalError.h"

namespace pixadj {

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// libpq's message as one line: its lines joined by a blank, no trailing one.
std::string reasonOf(PGconn* connection)
{
    std::string reason;
    for (const char* c = PQerrorMessage(connection); *c; ++c) {
        const bool blank = *c == '\n' || *c == '\t' || *c == ' ';
        if (!blank)
            reason += *c;
        else if (!reason.empty() && reason.back() != ' ')
            reason += ' ';
    }
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    return "plant journal: " + reason;
}

Result execute(PGconn* connection, const std::string& sql, const std::vector<std::string>& values = {})
{
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const std::string& value : values)
        pointers.push_back(value.c_str());
    // Several statements in one text go without parameters.
    Result result(values.empty() ? PQexec(connection, sql.c_str())
                                 : PQexecParams(connection, sql.c_str(), static_cast<int>(pointers.size()), nullptr,
                                                pointers.data(), nullptr, nullptr, 0),
                  PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw JournalError(reasonOf(connection));
    return result;
}

// In a transaction, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(PGconn* connection) : connection_(connection) { execute(connection_, "BEGIN"); }
    ~Transaction()
    {
        if (!committed_)
            PQclear(PQexec(connection_, "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        execute(connection_, "COMMIT");
        committed_ = true;
    }

private:
    PGconn* connection_;
    bool committed_ = false;
};

// The station journal's schema, version 1 of the plant's: runs and defects.
const char* const SCHEMA = "CREATE TABLE IF NOT EXISTS journal_schema (version INTEGER NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS runs ("
                           " id BIGSERIAL PRIMARY KEY,"
                           " run_id TEXT NOT NULL UNIQUE,"
                           " started_at_ms BIGINT NOT NULL,"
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
                           " duration_ms DOUBLE PRECISION NOT NULL,"
                           " report_path TEXT NOT NULL);"
                           "CREATE INDEX IF NOT EXISTS runs_by_time ON runs (started_at_ms);"
                           "CREATE INDEX IF NOT EXISTS runs_by_serial ON runs (serial, started_at_ms);"
                           "CREATE INDEX IF NOT EXISTS runs_by_station ON runs (station, started_at_ms);"
                           "CREATE TABLE IF NOT EXISTS defects ("
                           " run BIGINT NOT NULL REFERENCES runs (id) ON DELETE CASCADE,"
                           " seq INTEGER NOT NULL,"
                           " compensation INTEGER NOT NULL,"
                           " x INTEGER NOT NULL,"
                           " y INTEGER NOT NULL,"
                           " level INTEGER NOT NULL,"
                           " reference INTEGER NOT NULL,"
                           " flags INTEGER NOT NULL,"
                           " from_camera BOOLEAN NOT NULL,"
                           " PRIMARY KEY (run, seq));";

constexpr int SCHEMA_VERSION = 1;
// Held while a station makes the tables, so that stations starting together
// do not make them twice.
constexpr const char* SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(1919)";

// Every digit a double needs to come back as the same double.
std::string exactly(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

int64_t integer(const PGresult* result, int row, int column)
{
    return std::stoll(PQgetvalue(result, row, column));
}

} // namespace

PlantJournal::PlantJournal(const std::string& connection)
{
    // A plant that cannot be reached costs the station a few seconds at most.
    const char* keys[] = {"dbname", "connect_timeout", nullptr};
    const char* values[] = {connection.c_str(), "5", nullptr};
    connection_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string reason = reasonOf(connection_);
        PQfinish(connection_);
        throw JournalError(reason);
    }
    try {
        PQclear(PQexec(connection_, "SET client_min_messages = warning"));
        Transaction transaction(connection_);
        execute(connection_, SCHEMA_LOCK);
        execute(connection_, SCHEMA);
        const Result version = execute(connection_, "SELECT max(version) FROM journal_schema");
        if (PQgetisnull(version.get(), 0, 0))
            execute(connection_,
                    "INSERT INTO journal_schema (version) VALUES (" + std::to_string(SCHEMA_VERSION) + ")");
        else if (integer(version.get(), 0, 0) > SCHEMA_VERSION)
            throw JournalError("plant journal: its schema is newer than this module's");
        transaction.commit();
    } catch (...) {
        PQfinish(connection_);
        throw;
    }
}

PlantJournal::~PlantJournal()
{
    PQfinish(connection_);
}

bool PlantJournal::append(const JournalEntry& e)
{
    Transaction transaction(connection_);
    const Result inserted = execute(
        connection_,
        "INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, message, "
        "found, read_back, new_count, checked, duration_ms, report_path) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
        "$10, $11, $12, $13, $14, $15, $16) ON CONFLICT (run_id) DO NOTHING RETURNING id",
        {e.runId, std::to_string(e.startedAtMs), std::to_string(e.station), e.maker, e.model, e.serial,
         std::to_string(e.mode), std::to_string(e.adjustKind), std::to_string(e.result), e.message,
         std::to_string(e.found), std::to_string(e.readBack), std::to_string(e.newCount), std::to_string(e.checked),
         exactly(e.durationMs), e.reportPath});
    if (PQntuples(inserted.get()) == 0)
        return false;
    const std::string id = PQgetvalue(inserted.get(), 0, 0);
    int seq = 0;
    for (const JournalDefect& d : e.defects) {
        execute(connection_,
                "INSERT INTO defects (run, seq, compensation, x, y, level, reference, flags, from_camera) VALUES "
                "($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                {id, std::to_string(seq++), std::to_string(d.compensation), std::to_string(d.x), std::to_string(d.y),
                 std::to_string(d.level), std::to_string(d.reference), std::to_string(d.flags),
                 d.fromCamera ? "true" : "false"});
    }
    transaction.commit();
    return true;
}

std::vector<JournalEntry> PlantJournal::runs(const HistoryFilter& filter)
{
    std::string sql = "SELECT id, run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, "
                      "message, found, read_back, new_count, checked, duration_ms, report_path FROM runs WHERE true";
    std::vector<std::string> values;
    auto condition = [&](const std::string& test, const std::string& value) {
        values.push_back(value);
        sql += " AND " + test + " $" + std::to_string(values.size());
    };
    if (filter.serial)
        condition("serial =", *filter.serial);
    if (filter.sinceMs)
        condition("started_at_ms >=", std::to_string(*filter.sinceMs));
    if (filter.untilMs)
        condition("started_at_ms <", std::to_string(*filter.untilMs));
    if (filter.station)
        condition("station =", std::to_string(*filter.station));
    if (filter.failuresOnly)
        sql += " AND result <> 1";
    sql += " ORDER BY started_at_ms, id";
    const Result rows = execute(connection_, sql, values);
    std::vector<JournalEntry> entries;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        const PGresult* r = rows.get();
        JournalEntry& e = entries.emplace_back();
        e.runId = PQgetvalue(r, row, 1);
        e.startedAtMs = integer(r, row, 2);
        e.station = static_cast<uint32_t>(integer(r, row, 3));
        e.maker = PQgetvalue(r, row, 4);
        e.model = PQgetvalue(r, row, 5);
        e.serial = PQgetvalue(r, row, 6);
        e.mode = static_cast<int32_t>(integer(r, row, 7));
        e.adjustKind = static_cast<uint32_t>(integer(r, row, 8));
        e.result = static_cast<int32_t>(integer(r, row, 9));
        e.message = PQgetvalue(r, row, 10);
        e.found = static_cast<uint32_t>(integer(r, row, 11));
        e.readBack = static_cast<uint32_t>(integer(r, row, 12));
        e.newCount = static_cast<uint32_t>(integer(r, row, 13));
        e.checked = static_cast<uint32_t>(integer(r, row, 14));
        e.durationMs = std::stod(PQgetvalue(r, row, 15));
        e.reportPath = PQgetvalue(r, row, 16);
        if (!filter.withDefects)
            continue;
        const Result defects = execute(connection_,
                                       "SELECT compensation, x, y, level, reference, flags, from_camera FROM "
                                       "defects WHERE run = $1 ORDER BY seq",
                                       {PQgetvalue(r, row, 0)});
        for (int d = 0; d < PQntuples(defects.get()); ++d) {
            const PGresult* dr = defects.get();
            e.defects.push_back({static_cast<uint8_t>(integer(dr, d, 0)), static_cast<uint32_t>(integer(dr, d, 1)),
                                 static_cast<uint32_t>(integer(dr, d, 2)), static_cast<uint16_t>(integer(dr, d, 3)),
                                 static_cast<uint16_t>(integer(dr, d, 4)), static_cast<uint8_t>(integer(dr, d, 5)),
                                 PQgetvalue(dr, d, 6)[0] == 't'});
        }
    }
    return entries;
}

} // namespace pixadj
