#include "journal/view/HistoryStats.h"

#include <limits>

#include "journal/view/HistoryTime.h"

namespace pixadj {

HistoryStats HistoryStats::of(const std::vector<JournalEntry>& runs)
{
    HistoryStats stats;
    constexpr uint32_t OPEN = std::numeric_limits<uint32_t>::max();
    for (const auto& [from, to] :
         {std::pair<uint32_t, uint32_t>{0, 0}, {1, 9}, {10, 49}, {50, 99}, {100, 499}, {500, 999}, {1000, OPEN}})
        stats.defectCounts.push_back({from, to, 0});
    std::map<std::string, Day> days;
    for (const JournalEntry& run : runs) {
        ++stats.runs;
        ++stats.byResult[run.result];
        Day& day = days[HistoryTime::dayOf(run.startedAtMs)];
        ++day.runs;
        day.defects += run.found;
        if (run.failed()) {
            ++stats.failures;
            ++day.failures;
        }
        for (Bucket& bucket : stats.defectCounts) {
            if (run.found >= bucket.from && run.found <= bucket.to) {
                ++bucket.runs;
                break;
            }
        }
    }
    for (auto& [date, day] : days) {
        day.date = date;
        stats.days.push_back(day);
    }
    return stats;
}

} // namespace pixadj
