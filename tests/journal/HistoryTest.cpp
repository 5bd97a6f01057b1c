// What pixadj history makes of journalled runs: the times it takes, the
// statistics it counts, the CSV it quotes and the plot it draws.
#include <gtest/gtest.h>

#include <optional>

#include "journal/view/HistoryOutput.h"
#include "journal/view/HistoryPlot.h"
#include "journal/view/HistoryStats.h"
#include "journal/view/HistoryTime.h"

namespace pixadj {
namespace {

constexpr int64_t JAN_31_2024_MS = 1'706'659'200'000;
constexpr int64_t DAY_MS = 86'400'000;

struct TimeCase {
    const char* text;
    std::optional<int64_t> ms;
};

const TimeCase TIMES[] = {
    {"2024-01-31", JAN_31_2024_MS},
    {"2024-01-31T08:15", JAN_31_2024_MS + (8 * 3600 + 15 * 60) * int64_t{1000}},
    {"2024-01-31T08:15:07Z", JAN_31_2024_MS + (8 * 3600 + 15 * 60 + 7) * int64_t{1000}},
    {"2024-01-31T08:15:07.123Z", JAN_31_2024_MS + (8 * 3600 + 15 * 60 + 7) * int64_t{1000} + 123},
    {"1970-01-01", 0},
    {"2024-02-29", JAN_31_2024_MS + 29 * DAY_MS},
    {"2023-02-29", std::nullopt},
    {"2024-13-01", std::nullopt},
    {"2024-01-32", std::nullopt},
    {"2024-01-31T24:00", std::nullopt},
    {"2024-1-31", std::nullopt},
    {"yesterday", std::nullopt},
    {"", std::nullopt},
};

TEST(HistoryTimeTest, TakesUtcDatesAndTimesOnly)
{
    for (const TimeCase& time : TIMES)
        EXPECT_EQ(HistoryTime::parse(time.text), time.ms) << time.text;
    EXPECT_EQ(HistoryTime::dayOf(JAN_31_2024_MS + DAY_MS - 1), "2024-01-31");
}

JournalEntry run(int64_t startedAtMs, int32_t result, uint32_t found)
{
    JournalEntry e;
    e.startedAtMs = startedAtMs;
    e.result = result;
    e.found = found;
    return e;
}

TEST(HistoryStatsTest, CountsPerDayPerResultAndPerDefectCount)
{
    const HistoryStats stats =
        HistoryStats::of({run(JAN_31_2024_MS, 1, 0), run(JAN_31_2024_MS + 5, 17002, 9),
                          run(JAN_31_2024_MS + DAY_MS, 1, 10), run(JAN_31_2024_MS + DAY_MS, 1, 1000)});
    EXPECT_EQ(stats.runs, 4u);
    EXPECT_EQ(stats.failures, 1u);
    EXPECT_EQ(stats.days, (std::vector<HistoryStats::Day>{{"2024-01-31", 2, 1, 9}, {"2024-02-01", 2, 0, 1010}}));
    EXPECT_EQ(stats.byResult, (std::map<int32_t, uint32_t>{{1, 3}, {17002, 1}}));
    std::vector<uint32_t> buckets;
    for (const HistoryStats::Bucket& bucket : stats.defectCounts)
        buckets.push_back(bucket.runs);
    EXPECT_EQ(buckets, (std::vector<uint32_t>{1, 1, 1, 0, 0, 0, 1}));
}

TEST(HistoryOutputTest, CsvQuotesWhatWouldSplitAField)
{
    JournalEntry e = run(0, 135, 0);
    e.runId = "id";
    e.model = "T740, \"simulated\"";
    e.message = "line one\nline two";
    const std::string csv = HistoryOutput::csv({e});
    EXPECT_EQ(csv.substr(csv.find('\n') + 1),
              "id,1970-01-01T00:00:00.000Z,0,,\"T740, \"\"simulated\"\"\",,0,0,135,\"line one\nline two\",0,0,0,0,"
              "0.000,\n");
}

TEST(HistoryPlotTest, DrawsADayBarAsHighAsItsShareOfTheLargest)
{
    // Day one: 100 defects a run, no failure; day two: 50 a run, all failed.
    const HistoryStats stats = HistoryStats::of({run(JAN_31_2024_MS, 1, 100), run(JAN_31_2024_MS + DAY_MS, 135, 50)});
    const MapCanvas plot = HistoryPlot::draw(stats);
    ASSERT_EQ(plot.width(), HistoryPlot::WIDTH);
    // Two slots across the panels (x from 70 to 940), panels 200 high with
    // their floors at y 240 (defects) and 500 (failures).
    const uint32_t first = 70 + 435 / 2;
    const uint32_t second = 70 + 435 + 435 / 2;
    EXPECT_EQ(plot.at(first, 239), HistoryPlot::DEFECT_BAR);
    EXPECT_EQ(plot.at(first, 41), HistoryPlot::DEFECT_BAR);
    EXPECT_EQ(plot.at(second, 239), HistoryPlot::DEFECT_BAR);
    EXPECT_EQ(plot.at(second, 141), HistoryPlot::DEFECT_BAR);
    EXPECT_NE(plot.at(second, 139), HistoryPlot::DEFECT_BAR);
    EXPECT_NE(plot.at(first, 499), HistoryPlot::FAILURE_BAR);
    EXPECT_EQ(plot.at(second, 499), HistoryPlot::FAILURE_BAR);
    EXPECT_EQ(plot.at(second, 301), HistoryPlot::FAILURE_BAR);
}

} // namespace
} // namespace pixadj
