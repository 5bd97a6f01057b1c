#pragma once

#include <string>
#include <vector>

#include "journal/HistoryFilter.h"
#include "journal/JournalEntry.h"

struct sqlite3;

namespace pixadj {

// The station's journal: an SQLite file in WAL mode at the current schema,
// one transaction per run appended. A locked journal is waited for through
// the clock for about a second, then given up. Every failure is a
// JournalError.
class StationJournal {
public:
    enum class Access {
        Write,
        Read
    };

    // Write makes the file when missing and migrates it; Read opens an
    // existing journal of the current schema and changes nothing.
    StationJournal(const std::string& path, Access access);
    ~StationJournal();
    StationJournal(const StationJournal&) = delete;
    StationJournal& operator=(const StationJournal&) = delete;

    // The run and its defects, all or nothing, and with forThePlant its place
    // in the outbox of runs the plant's journal has yet to get. A run id the
    // journal holds already is left as it is (false).
    bool append(const JournalEntry& entry, bool forThePlant = false);

    // Takes a run out of the outbox once the plant's journal holds it.
    void markSent(const std::string& runId);

    // The runs the filter takes, oldest first.
    std::vector<JournalEntry> runs(const HistoryFilter& filter);

    // "ok", or what SQLite's integrity check finds.
    std::string integrity();

private:
    sqlite3* db_ = nullptr;
};

} // namespace pixadj
