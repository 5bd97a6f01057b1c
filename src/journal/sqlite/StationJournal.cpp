#include "journal/sqlite/StationJournal.h"

#include "journal/JournalSchema.h"
#include "journal/sqlite/SqliteSchema.h"
#include "journal/sqlite/SqliteTransaction.h"

namespace pixadj {

namespace {

// "?1, ?2, ..., ?count"
std::string placeholders(std::size_t count)
{
    std::string list;
    for (std::size_t i = 1; i <= count; ++i)
        list += (list.empty() ? "?" : ", ?") + std::to_string(i);
    return list;
}

std::string insertRun()
{
    const auto fields = JournalSchema::runFields();
    return "INSERT INTO runs (" + JournalSchema::names(fields) + ") VALUES (" + placeholders(fields.size()) +
           ") ON CONFLICT DO NOTHING";
}

std::string insertDefect()
{
    const auto fields = JournalSchema::defectFields();
    return "INSERT INTO defects (run, seq, " + JournalSchema::names(fields) + ") VALUES (" +
           placeholders(fields.size() + 2) + ")";
}

SqliteDatabase::Access databaseAccess(StationJournal::Access access)
{
    return access == StationJournal::Access::Write ? SqliteDatabase::Access::Create : SqliteDatabase::Access::Read;
}

} // namespace

StationJournal::StationJournal(const std::string& path, Access access) : database_(path, databaseAccess(access))
{
    try {
        if (access == Access::Write) {
            SqliteSchema::migrate(database_);
        } else if (const int version = SqliteSchema::version(database_);
                   version < 1 || version > JournalSchema::currentVersion()) {
            throw JournalError("the journal's schema is version " + std::to_string(version) + ", this pixadj reads " +
                               "1 to " + std::to_string(JournalSchema::currentVersion()));
        }
    } catch (const JournalError& failure) {
        throw database_.failure(failure.what());
    }
}

bool StationJournal::append(const JournalEntry& entry, bool forThePlant)
{
    try {
        SqliteTransaction transaction(database_);
        static const std::string RUN = insertRun();
        SqliteStatement run = database_.prepare(RUN);
        int parameter = 1;
        for (const JournalSchema::Column* column : JournalSchema::runFields())
            run.bindValue(parameter++, column->run.get(entry));
        run.run();
        if (database_.changes() != 1)
            return false;
        const int64_t id = database_.lastInsertRowId();
        static const std::string DEFECT = insertDefect();
        SqliteStatement defect = database_.prepare(DEFECT);
        int64_t seq = 0;
        for (const JournalDefect& d : entry.defects) {
            defect.bind(1, id).bind(2, seq++);
            parameter = 3;
            for (const JournalSchema::Column* column : JournalSchema::defectFields())
                defect.bindValue(parameter++, column->defect.get(d));
            defect.run();
        }
        if (forThePlant)
            database_.prepare("INSERT INTO outbox (run) VALUES (?1)").bind(1, id).run();
        transaction.commit();
        return true;
    } catch (const JournalError& failure) {
        throw database_.failure(failure.what());
    }
}

void StationJournal::markSent(const std::string& runId)
{
    database_.prepare("DELETE FROM outbox WHERE run = (SELECT id FROM runs WHERE run_id = ?1)").bind(1, runId).run();
}

void StationJournal::each(const HistoryFilter& filter, const std::function<void(const JournalEntry&)>& visit)
{
    try {
        std::string sql = "SELECT id, " + JournalSchema::names(JournalSchema::runFields()) + " FROM runs WHERE 1";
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
        SqliteStatement query = database_.prepare(sql);
        if (filter.serial)
            query.bind(1, *filter.serial);
        if (filter.sinceMs)
            query.bind(2, *filter.sinceMs);
        if (filter.untilMs)
            query.bind(3, *filter.untilMs);
        if (filter.station)
            query.bind(4, int64_t{*filter.station});

        SqliteStatement defects = database_.prepare("SELECT " + JournalSchema::names(JournalSchema::defectFields()) +
                                                    " FROM defects WHERE run = ?1 ORDER BY seq");
        while (query.step()) {
            JournalEntry entry;
            int index = 1;
            for (const JournalSchema::Column* column : JournalSchema::runFields())
                JournalSchema::assign(*column, entry, query.value(index++));
            if (filter.withDefects) {
                defects.bind(1, query.integer(0));
                while (defects.step()) {
                    JournalDefect& defect = entry.defects.emplace_back();
                    index = 0;
                    for (const JournalSchema::Column* column : JournalSchema::defectFields())
                        JournalSchema::assign(*column, defect, defects.value(index++));
                }
                defects.reset();
            }
            visit(entry);
        }
    } catch (const JournalError& failure) {
        throw database_.failure(failure.what());
    }
}

std::vector<JournalEntry> StationJournal::runs(const HistoryFilter& filter)
{
    std::vector<JournalEntry> entries;
    each(filter, [&](const JournalEntry& entry) { entries.push_back(entry); });
    return entries;
}

std::string StationJournal::integrity()
{
    SqliteStatement check = database_.prepare("PRAGMA integrity_check");
    std::string findings;
    while (check.step())
        findings += (findings.empty() ? "" : "\n") + check.text(0);
    return findings;
}

} // namespace pixadj
