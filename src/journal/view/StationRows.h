#pragma once

#include "journal/JournalEntry.h"
#include "journal/sqlite/SqliteDatabase.h"

namespace pixadj {

// Reads the runs of a station journal back into entries: a query's row of
// runs' columns, and the run's defects.
class StationRows {
public:
    explicit StationRows(SqliteDatabase& database);

    // "id, run_id, started_at_ms, ...": what a query of runs selects for
    // read() (the columns of the table r when given "r.").
    [[nodiscard]] static std::string columns(std::string_view prefix = {});

    // The entry of the row a query selecting columns() stands on, with its
    // defects when asked; its row id in id.
    [[nodiscard]] JournalEntry read(const SqliteStatement& row, bool withDefects, int64_t& id);

private:
    SqliteStatement defects_;
};

} // namespace pixadj
