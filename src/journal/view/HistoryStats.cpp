#include "journal/view/HistoryStats.h"

#include <algorithm>
#include <limits>

#include "journal/view/HistoryTime.h"

namespace pixadj {

namespace {

// The day of a time, rounded down for times before 1970 too.
int64_t dayNumber(int64_t ms)
{
    const int64_t day = ms / HistoryStats::DAY_MS;
    return ms % HistoryStats::DAY_MS < 0 ? day - 1 : day;
}

} // namespace

HistoryStats::HistoryStats()
{
    constexpr uint32_t OPEN = std::numeric_limits<uint32_t>::max();
    for (const auto& [from, to] :
         {std::pair<uint32_t, uint32_t>{0, 0}, {1, 9}, {10, 49}, {50, 99}, {100, 499}, {500, 999}, {1000, OPEN}})
        defectCounts.push_back({from, to, 0});
}

void HistoryStats::add(const JournalEntry& run)
{
    ++runs;
    ++byResult[run.result];
    const int64_t number = dayNumber(run.startedAtMs);
    // Runs come oldest first: their day is the last one, or a new one after it.
    auto day =
        days.empty() || days.back().number < number
            ? days.end()
            : std::lower_bound(days.begin(), days.end(), number, [](const Day& d, int64_t n) { return d.number < n; });
    if (day == days.end() || day->number != number)
        day = days.insert(day, Day{number, HistoryTime::dayOf(run.startedAtMs)});
    ++day->runs;
    day->defects += run.found;
    if (run.failed()) {
        ++failures;
        ++day->failures;
    }
    for (Bucket& bucket : defectCounts) {
        if (run.found >= bucket.from && run.found <= bucket.to) {
            ++bucket.runs;
            break;
        }
    }
}

} // namespace pixadj
