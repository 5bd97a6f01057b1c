// What pixadj history makes of journalled runs: the times it takes, the
// statistics it counts, the CSV it quotes and the plot it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "journal/view/HistoryOutput.h"
#include "journal/view/HistoryPlot.h"
#include "journal/view/HistoryStats.h"
#include "journal/view/HistoryTime.h"
#include "report/JsonText.h"
#include "support/CaseName.h"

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

HistoryStats statsOf(const std::vector<JournalEntry>& runs)
{
    HistoryStats stats;
    for (const JournalEntry& r : runs)
        stats.add(r);
    return stats;
}

// What pixadj history prints of the runs in a form.
std::string printed(HistoryOutput::Form form, const std::vector<JournalEntry>& runs)
{
    std::string text;
    HistoryOutput output(form, [&](std::string_view piece) { text += piece; });
    for (const JournalEntry& r : runs)
        output.add(r);
    output.finish();
    return text;
}

std::string secondLine(const std::string& text)
{
    const std::size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) + 1 - start);
}

TEST(HistoryStatsTest, CountsPerDayPerResultAndPerDefectCount)
{
    const HistoryStats stats = statsOf({run(JAN_31_2024_MS, 1, 0), run(JAN_31_2024_MS + 5, 17002, 9),
                                        run(JAN_31_2024_MS + DAY_MS, 1, 10), run(JAN_31_2024_MS + DAY_MS, 1, 1000)});
    EXPECT_EQ(stats.runs, 4u);
    EXPECT_EQ(stats.failures, 1u);
    const int64_t jan31 = JAN_31_2024_MS / DAY_MS;
    EXPECT_EQ(stats.days,
              (std::vector<HistoryStats::Day>{{jan31, "2024-01-31", 2, 1, 9}, {jan31 + 1, "2024-02-01", 2, 0, 1010}}));
    EXPECT_EQ(stats.byResult, (std::map<int32_t, uint32_t>{{1, 3}, {17002, 1}}));
    std::vector<uint32_t> buckets;
    for (const HistoryStats::Bucket& bucket : stats.defectCounts)
        buckets.push_back(bucket.runs);
    EXPECT_EQ(buckets, (std::vector<uint32_t>{1, 1, 1, 0, 0, 0, 1}));
}

TEST(HistoryStatsTest, PutsRunsOutOfOrderAndBefore1970IntoTheirOwnDays)
{
    // A plant's rows of several stations, or a tampered journal, need not
    // come oldest first.
    const HistoryStats stats = statsOf({run(JAN_31_2024_MS + DAY_MS, 1, 1), run(JAN_31_2024_MS, 1, 2),
                                        run(JAN_31_2024_MS + DAY_MS + 1, 135, 3), run(-1, 1, 4), run(0, 1, 5)});
    std::vector<std::pair<int64_t, uint64_t>> days;
    for (const HistoryStats::Day& day : stats.days)
        days.emplace_back(day.number, day.defects);
    const int64_t jan31 = JAN_31_2024_MS / DAY_MS;
    EXPECT_EQ(days, (std::vector<std::pair<int64_t, uint64_t>>{{-1, 4}, {0, 5}, {jan31, 2}, {jan31 + 1, 4}}));
    EXPECT_EQ(stats.days.back().failures, 1u);
}

struct CsvCase {
    const char* name;
    std::function<void(JournalEntry&)> make;
    const char* line; // the run's line
};

const CsvCase CSV_CASES[] = {
    {"a comma and quotes", [](JournalEntry& e) { e.model = "T740, \"simulated\""; },
     "id,1970-01-01T00:00:00.000Z,0,,\"T740, \"\"simulated\"\"\",,0,0,135,,0,0,0,0,0.000,\n"},
    {"a line break in the message", [](JournalEntry& e) { e.message = "line one\nline two"; },
     "id,1970-01-01T00:00:00.000Z,0,,,,0,0,135,line one\\x0Aline two,0,0,0,0,0.000,\n"},
    {"a model that is a formula", [](JournalEntry& e) { e.model = "=cmd|' /C calc'!A0"; },
     "id,1970-01-01T00:00:00.000Z,0,,\"'=cmd|' /C calc'!A0\",,0,0,135,,0,0,0,0,0.000,\n"},
    {"a serial that begins with @, + or a tab",
     [](JournalEntry& e) {
         e.serial = "@SUM(A1)";
         e.maker = "+1+1";
         e.message = "\tx";
     },
     "id,1970-01-01T00:00:00.000Z,0,\"'+1+1\",,\"'@SUM(A1)\",0,0,135,\\x09x,0,0,0,0,0.000,\n"},
    {"an escape sequence and a path that is not UTF-8",
     [](JournalEntry& e) {
         e.serial = "\x1b[2J";
         e.reportPath = "/srv/rap\xe9/r.json";
     },
     "id,1970-01-01T00:00:00.000Z,0,,,\\x1B[2J,0,0,135,,0,0,0,0,0.000,/srv/rap\\xE9/r.json\n"},
    {"negative numbers stay numbers",
     [](JournalEntry& e) {
         e.result = -17;
         e.durationMs = -12.5;
         e.serial = "-42";
     },
     "id,1970-01-01T00:00:00.000Z,0,,,-42,0,0,-17,,0,0,0,0,-12.500,\n"},
};

class HistoryCsv : public ::testing::TestWithParam<CsvCase> {};

TEST_P(HistoryCsv, IsSafeToOpenInASpreadsheet)
{
    JournalEntry e = run(0, 135, 0);
    e.runId = "id";
    GetParam().make(e);
    EXPECT_EQ(secondLine(printed(HistoryOutput::Form::Csv, {e})), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Texts, HistoryCsv, ::testing::ValuesIn(CSV_CASES), test::CaseName());

TEST(HistoryOutputTest, CsvWritesTheLargestDurationWhole)
{
    JournalEntry e = run(0, 1, 0);
    e.durationMs = 1e300; // a tampered journal's
    const std::string line = secondLine(printed(HistoryOutput::Form::Csv, {e}));
    // durationMs is the 15th field, the report (empty) the last.
    std::size_t at = 0;
    for (int field = 1; field < 15; ++field)
        at = line.find(',', at) + 1;
    EXPECT_EQ(std::strtod(line.c_str() + at, nullptr), 1e300) << line;
    EXPECT_EQ(line.substr(line.size() - 6), ".000,\n") << line;
}

TEST(HistoryOutputTest, TheTableShowsControlCharactersAndStrayBytesEscapedAndPathsWhole)
{
    JournalEntry e = run(0, 1, 0);
    e.serial = "\x1b]0;owned\x07";
    e.reportPath = "/srv/" + std::string(600, 'r') + "\xe9\x1b[2J.json";
    const std::string line = secondLine(printed(HistoryOutput::Form::Table, {e}));
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_NE(line.find(" \\x1B]0;owned\\x07 "), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(600, 'r') + "\\xE9\\x1B[2J.json\n"), std::string::npos) << line;
}

TEST(HistoryOutputTest, JsonWrittenRunByRunIsTheArrayOfTheRuns)
{
    JournalEntry first = run(JAN_31_2024_MS, 1, 1);
    first.defects.push_back({1, 10, 20, 300, 1200, 0, false});
    JournalEntry second = run(JAN_31_2024_MS + 1, 135, 0);
    second.reportPath = "/srv/rap\xe9/r.json";
    JournalEntry third = run(JAN_31_2024_MS + 2, 1, 0);
    for (const std::vector<JournalEntry>& runs : {std::vector<JournalEntry>{}, {first}, {first, second, third}}) {
        nlohmann::json array = nlohmann::json::array();
        for (const JournalEntry& r : runs)
            array.push_back(HistoryOutput::runJson(r));
        const std::string text = printed(HistoryOutput::Form::Json, runs);
        EXPECT_EQ(text, JsonText::dump(array, 2) + "\n");
        EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    }
    EXPECT_NE(printed(HistoryOutput::Form::Json, {second}).find(R"("report": "/srv/rap\\xE9/r.json")"),
              std::string::npos);
}

TEST(HistoryOutputTest, AnEmptyHistoryHasItsHeadings)
{
    EXPECT_EQ(printed(HistoryOutput::Form::Csv, {}),
              "runId,startedAt,station,maker,model,serial,mode,adjustKind,result,message,found,new,readBack,checked,"
              "durationMs,report\n");
    EXPECT_EQ(printed(HistoryOutput::Form::Table, {}).rfind("started (UTC)", 0), 0u);
}

TEST(HistoryPlotTest, DrawsADayBarAsHighAsItsShareOfTheLargest)
{
    // Day one: 100 defects a run, no failure; day two: 50 a run, all failed.
    const HistoryStats stats = statsOf({run(JAN_31_2024_MS, 1, 100), run(JAN_31_2024_MS + DAY_MS, 135, 50)});
    const MapCanvas plot = HistoryPlot::draw(stats);
    ASSERT_EQ(plot.width(), HistoryPlot::WIDTH);
    EXPECT_EQ(HistoryPlot::daysPerBar(stats), 1);
    EXPECT_EQ(HistoryPlot::grouping(stats), "");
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

// The rightmost column of the picture that has the colour at the height y
// (the floor of a panel), -1 for none.
int64_t rightmost(const MapCanvas& plot, uint32_t y, MapCanvas::Colour colour)
{
    for (int64_t x = plot.width() - 1; x >= 0; --x) {
        if (plot.at(static_cast<uint32_t>(x), y) == colour)
            return x;
    }
    return -1;
}

struct SpanCase {
    const char* name;
    int days;         // consecutive days with runs, the last 100 of them all failed
    int64_t gapDays;  // between one day with runs and the next
    int64_t perBar;   // days a bar stands for
    const char* says; // the end of grouping()
};

const SpanCase SPANS[] = {
    {"870 days, a bar each", 870, 1, 1, ""},
    {"1200 days drawn as weeks", 1200, 1, 7,
     "1200 days with runs are more than the 870 bars of a panel: each bar is "
     "a week (Monday to Sunday, UTC)"},
    {"1200 days a week apart drawn as stretches of two weeks", 1200, 7, 14,
     "each bar is 2 weeks (Monday to Sunday, UTC)"},
    {"days a hundred thousand years apart", 900, 36'500'000, 7 * (int64_t{1} << 23),
     "each bar is 8388608 weeks (Monday to Sunday, UTC)"},
};

class HistorySpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(HistorySpan, DrawsEveryDayInsideThePanel)
{
    const SpanCase& c = GetParam();
    std::vector<JournalEntry> runs;
    for (int d = 0; d < c.days; ++d)
        runs.push_back(run(JAN_31_2024_MS + d * c.gapDays * DAY_MS, d >= c.days - 100 ? 135 : 1, 10));
    const HistoryStats stats = statsOf(runs);
    EXPECT_EQ(HistoryPlot::daysPerBar(stats), c.perBar);
    const std::string grouping = HistoryPlot::grouping(stats);
    EXPECT_EQ(grouping.substr(grouping.size() - std::string(c.says).size()), c.says);
    // The last bar, of the failed days, is drawn, and inside the panel's
    // frame (x 70 to 939).
    const MapCanvas plot = HistoryPlot::draw(stats);
    const int64_t lastBar = rightmost(plot, 239, HistoryPlot::DEFECT_BAR);
    EXPECT_EQ(rightmost(plot, 499, HistoryPlot::FAILURE_BAR), lastBar);
    EXPECT_GE(lastBar, 70);
    EXPECT_LT(lastBar, 940);
}

INSTANTIATE_TEST_SUITE_P(Spans, HistorySpan, ::testing::ValuesIn(SPANS), test::CaseName());

} // namespace
} // namespace pixadj
