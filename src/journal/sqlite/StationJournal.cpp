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

} // namespace

StationJournal::StationJournal(const std::string& path) : database_(path, SqliteDatabase::Access::Create)
{
    try {
        SqliteSchema::migrate(database_);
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

std::string StationJournal::integrity()
{
    SqliteStatement check = database_.prepare("PRAGMA integrity_check");
    std::string findings;
    while (check.step())
        findings += (findings.empty() ? "" : "\n") + check.text(0);
    return findings;
}

} // namespace pixadj
