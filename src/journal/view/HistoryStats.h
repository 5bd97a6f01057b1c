#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"

namespace pixadj {

// What pixadj history --stats tells of a set of runs: per day (UTC) the
// runs, the failures and the defects found; the runs of each result code;
// how many runs found how many defects.
struct HistoryStats {
    struct Day {
        std::string date; // 2024-01-31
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

    uint32_t runs = 0;
    uint32_t failures = 0;
    std::vector<Day> days;                // oldest first
    std::map<int32_t, uint32_t> byResult; // result code: runs
    std::vector<Bucket> defectCounts;     // 0, 1-9, 10-49, 50-99, 100-499, 500-999, 1000-

    static HistoryStats of(const std::vector<JournalEntry>& runs);
};

} // namespace pixadj
