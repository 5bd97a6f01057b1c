#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"

namespace pixadj {

// What pixadj history --stats tells of a set of runs: per day (UTC) the
// runs, the failures and the defects found; the runs of each result code;
// how many runs found how many defects. Runs are added one at a time, so
// that counting a journal takes the memory of its days, not of its runs.
struct HistoryStats {
    struct Day {
        int64_t number = 0; // days since 1970-01-01
        std::string date;   // 2024-01-31
        uint32_t runs = 0;
        uint32_t failures = 0;
        uint64_t defects = 0; // found, over the day's runs

        bool operator==(const Day&) const = default;
    };
    struct Bucket {
        uint32_t from = 0; // defects found, inclusive
        uint32_t to = 0;   // inclusive; UINT32_MAX for the open last bucket
        uint32_t runs = 0;

        bool operator==(const Bucket&) const = default;
    };

    static constexpr int64_t DAY_MS = 86'400'000;

    uint32_t runs = 0;
    uint32_t failures = 0;
    std::vector<Day> days;                // oldest first, the days that have runs
    std::map<int32_t, uint32_t> byResult; // result code: runs
    std::vector<Bucket> defectCounts;     // 0, 1-9, 10-49, 50-99, 100-499, 500-999, 1000-

    HistoryStats();

    // Counts one run more (in any order; a history gives them oldest first).
    void add(const JournalEntry& run);
};

} // namespace pixadj
