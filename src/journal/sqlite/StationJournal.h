#pragma once

#include <functional>
#include <string>
#include <vector>

#include "journal/HistoryFilter.h"
#include "journal/JournalEntry.h"
#include "journal/sqlite/SqliteDatabase.h"

namespace pixadj {

// The station's journal: an SQLite file in WAL mode at the current schema,
// one transaction per run appended. Every failure is a JournalError.
class StationJournal {
public:
    enum class Access {
        Write,
        Read
    };

    // Write makes the file when missing and migrates it; Read opens an
    // existing journal of any version this pixadj knows, as it is, and makes
    // no file.
    StationJournal(const std::string& path, Access access);

    // The run and its defects, all or nothing, and with forThePlant its place
    // in the outbox of runs the plant's journal has yet to get. A run id the
    // journal holds already is left as it is (false).
    [[nodiscard]] bool append(const JournalEntry& entry, bool forThePlant = false);

    // Takes a run out of the outbox once the plant's journal holds it.
    void markSent(const std::string& runId);

    // The runs the filter takes, oldest first, one at a time.
    void each(const HistoryFilter& filter, const std::function<void(const JournalEntry&)>& visit);
    [[nodiscard]] std::vector<JournalEntry> runs(const HistoryFilter& filter);

    // "ok", or what SQLite's integrity check finds.
    [[nodiscard]] std::string integrity();

    [[nodiscard]] SqliteDatabase& database() { return database_; }

private:
    SqliteDatabase database_;
};

} // namespace pixadj
