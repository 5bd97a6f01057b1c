#pragma once

#include <string>

#include "journal/JournalEntry.h"
#include "journal/sqlite/SqliteDatabase.h"

namespace pixadj {

// The station's journal as a run writes it: the SQLite file (made when
// missing) in WAL mode at the current schema, one transaction per run.
// Every failure is a JournalError.
class StationJournal {
public:
    explicit StationJournal(const std::string& path);

    // The run and its defects, all or nothing, and with forThePlant its place
    // in the outbox of runs the plant's journal has yet to get. A run id the
    // journal holds already is left as it is (false).
    [[nodiscard]] bool append(const JournalEntry& entry, bool forThePlant = false);

    // "ok", or what SQLite's integrity check finds.
    [[nodiscard]] std::string integrity();

    [[nodiscard]] SqliteDatabase& database() { return database_; }

private:
    SqliteDatabase database_;
};

} // namespace pixadj
