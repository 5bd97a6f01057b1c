#pragma once

#include <functional>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"
#include "journal/sqlite/SqliteDatabase.h"
#include "journal/view/HistoryFilter.h"

namespace pixadj {

// A station's journal as pixadj history reads it: an existing file of any
// version this pixadj knows, as it is, without making any file (so that a
// reader of another user leaves nothing the station cannot use). Every
// failure is a JournalError.
class StationHistory {
public:
    explicit StationHistory(const std::string& path);

    // The runs the filter takes, oldest first, one at a time. A journal read
    // as it is (its WAL's files not there) that the station wrote to while it
    // was read is a JournalError once the runs are read: they may be torn.
    void each(const HistoryFilter& filter, const std::function<void(const JournalEntry&)>& visit);
    [[nodiscard]] std::vector<JournalEntry> runs(const HistoryFilter& filter);

private:
    SqliteDatabase database_;
};

} // namespace pixadj
