#include "journal/view/StationOutbox.h"

#include "journal/JournalSchema.h"
#include "journal/sqlite/SqliteSchema.h"
#include "journal/sqlite/SqliteTransaction.h"
#include "journal/view/StationRows.h"

namespace pixadj {

StationOutbox::StationOutbox(const std::string& path) : database_(path, SqliteDatabase::Access::Write)
{
    const int version = SqliteSchema::version(database_);
    if (version > JournalSchema::currentVersion())
        throw database_.failure("the journal's schema is version " + std::to_string(version) +
                                ", newer than this pixadj's " + std::to_string(JournalSchema::currentVersion()));
    if (!JournalSchema::rowsAsCurrent(version, JournalSchema::Backends::Station))
        throw database_.failure("the journal's schema is version " + std::to_string(version) +
                                ", without an outbox yet: the station's next run with the plant journal on brings it "
                                "to " +
                                std::to_string(JournalSchema::currentVersion()));
}

std::vector<StationOutbox::Waiting> StationOutbox::next(int64_t afterId, std::size_t maxRuns, std::size_t maxDefects)
{
    std::vector<Waiting> runs;
    try {
        SqliteStatement query = database_.prepare("SELECT " + StationRows::columns("r.") +
                                                  " FROM outbox o JOIN runs r ON r.id = o.run WHERE o.run > ?1 "
                                                  "ORDER BY o.run LIMIT ?2");
        query.bind(1, afterId).bind(2, static_cast<int64_t>(maxRuns));
        StationRows rows(database_);
        std::size_t defects = 0;
        while (query.step()) {
            Waiting& waiting = runs.emplace_back();
            waiting.entry = rows.read(query, true, waiting.id);
            defects += waiting.entry.defects.size();
            if (defects >= maxDefects)
                break;
        }
    } catch (const JournalError& failure) {
        throw database_.failure(failure.what());
    }
    return runs;
}

void StationOutbox::remove(const std::vector<int64_t>& ids)
{
    if (ids.empty())
        return;
    try {
        SqliteTransaction transaction(database_);
        SqliteStatement remove = database_.prepare("DELETE FROM outbox WHERE run = ?1");
        for (const int64_t id : ids)
            remove.bind(1, id).run();
        transaction.commit();
    } catch (const JournalError& failure) {
        throw database_.failure(failure.what());
    }
}

int64_t StationOutbox::count()
{
    SqliteStatement query = database_.prepare("SELECT count(*) FROM outbox");
    return query.step() ? query.integer(0) : 0;
}

} // namespace pixadj
