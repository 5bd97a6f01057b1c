#include "journal/view/StationRows.h"

#include "journal/JournalSchema.h"

namespace pixadj {

StationRows::StationRows(SqliteDatabase& database)
    : defects_(database.prepare("SELECT " + JournalSchema::names(JournalSchema::defectFields()) +
                                " FROM defects WHERE run = ?1 ORDER BY seq"))
{
}

std::string StationRows::columns(std::string_view prefix)
{
    return std::string(prefix) + "id, " + JournalSchema::names(JournalSchema::runFields(), prefix);
}

JournalEntry StationRows::read(const SqliteStatement& row, bool withDefects, int64_t& id)
{
    JournalEntry entry;
    id = row.integer(0);
    int index = 1;
    for (const JournalSchema::Column* column : JournalSchema::runFields())
        JournalSchema::assign(*column, entry, row.value(index++));
    if (!withDefects)
        return entry;
    defects_.bind(1, id);
    while (defects_.step()) {
        JournalDefect& defect = entry.defects.emplace_back();
        index = 0;
        for (const JournalSchema::Column* column : JournalSchema::defectFields())
            JournalSchema::assign(*column, defect, defects_.value(index++));
    }
    defects_.reset();
    return entry;
}

} // namespace pixadj
