#include "journal/view/StationHistory.h"

#include <filesystem>

#include "journal/JournalSchema.h"
#include "journal/sqlite/SqliteSchema.h"
#include "journal/view/StationRows.h"

namespace pixadj {

namespace {

// What tells a change of a file read as it is.
struct FileState {
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;

    explicit FileState(const std::string& path)
    {
        std::error_code error;
        written = std::filesystem::last_write_time(std::filesystem::u8path(path), error);
        size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    }

    bool operator==(const FileState&) const = default;
};

} // namespace

StationHistory::StationHistory(const std::string& path) : database_(path, SqliteDatabase::Access::Read)
{
    const int version = SqliteSchema::version(database_);
    if (version < 1 || version > JournalSchema::currentVersion())
        throw database_.failure("the journal's schema is version " + std::to_string(version) + ", this pixadj reads " +
                                "1 to " + std::to_string(JournalSchema::currentVersion()));
}

void StationHistory::each(const HistoryFilter& filter, const std::function<void(const JournalEntry&)>& visit)
{
    const FileState before(database_.path());
    try {
        std::string sql = "SELECT " + StationRows::columns() + " FROM runs WHERE 1";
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
        StationRows rows(database_);
        while (query.step()) {
            int64_t id = 0;
            visit(rows.read(query, filter.withDefects, id));
        }
    } catch (const JournalError& failure) {
        throw database_.failure(failure.what());
    }
    if (database_.immutable() && !(FileState(database_.path()) == before))
        throw database_.failure("the station wrote to the journal while it was read without its write-ahead files: "
                                "read it again");
}

std::vector<JournalEntry> StationHistory::runs(const HistoryFilter& filter)
{
    std::vector<JournalEntry> entries;
    each(filter, [&](const JournalEntry& entry) { entries.push_back(entry); });
    return entries;
}

} // namespace pixadj
