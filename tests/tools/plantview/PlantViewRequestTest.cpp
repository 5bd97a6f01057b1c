// The plant view's request targets and its control chart, without a plant.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ViewRequestCheck.h"
#include "plantview/ControlChart.h"
#include "plantview/ViewRequest.h"

namespace pixadj::view {
namespace {

struct RefusedCase {
    const char* target;
    int status;
    const char* line;
};

// Each a target the page never sends, with the one line it gets.
const RefusedCase REFUSED[] = {
    {"/api/summary?from=2024-01-01&to=2024-01-30&colour=red", 400, "the parameter 'colour' is not taken here"},
    {"/api/body?serial=A&from=2024-01-01&to=2024-01-02", 400, "the parameter 'from' is not taken here"},
    {"/api/summary?from=2024-02-30&to=2024-03-01", 400, "from takes a date from 1970 on, as 2024-01-31"},
    {"/api/summary?from=2024-1-01&to=2024-03-01", 400, "from takes a date from 1970 on, as 2024-01-31"},
    {"/api/summary?from=1969-12-31&to=2024-03-01", 400, "from takes a date from 1970 on, as 2024-01-31"},
    {"/api/summary?from=0001-01-01&to=9999-12-31", 400, "from takes a date from 1970 on, as 2024-01-31"},
    {"/api/summary?from=1970-01-01&to=9999-12-31", 400, "a window of 2932897 days is longer than 366"},
    {"/api/summary?from=2024-01-01&to=2025-01-01", 400, "a window of 367 days is longer than 366"},
    {"/api/summary?from=2024-03-02&to=2024-03-01", 400, "from is after to"},
    {"/api/summary?from=2024-03-01", 400, "from and to go together"},
    {"/api/summary?from=2024-03-01&to=2024-03-02&station=one", 400,
     "station takes a station number from 0 to 255, or all"},
    {"/api/summary?station=256", 400, "station takes a station number from 0 to 255, or all"},
    {"/api/summary?station=-1", 400, "station takes a station number from 0 to 255, or all"},
    {"/api/summary?station=07", 400, "station takes a station number from 0 to 255, or all"},
    {"/api/summary?station=1&station=2", 400, "the parameter 'station' is given twice"},
    {"/api/summary?tz=cet", 400, "tz takes utc or local"},
    {"/api/control?chart=p", 400, "chart takes c or u"},
    {"/api/control?rules=15", 400, "rules takes the numbers of the rules, each once: 1234, 14 or nothing"},
    {"/api/control?rules=11", 400, "rules takes the numbers of the rules, each once: 1234, 14 or nothing"},
    {"/api/body?run=0", 400, "run takes a run's number"},
    {"/api/body?run=99999999999999999999", 400, "run takes a run's number"},
    {"/api/body?serial=A&run=1", 400, "a body is asked for by serial or by run, one of them"},
    {"/api/body", 400, "a body is asked for by serial or by run, one of them"},
    {"/api/body?serial=", 400, "serial takes a text of 1 to 128 bytes of UTF-8 without control characters"},
    {"/api/body?serial=%0Aline", 400, "serial takes a text of 1 to 128 bytes of UTF-8 without control characters"},
    {"/api/body?serial=%C3%28", 400, "serial takes a text of 1 to 128 bytes of UTF-8 without control characters"},
    {"/api/body?serial=%E0%80%AF", 400, "serial takes a text of 1 to 128 bytes of UTF-8 without control characters"},
    {"/api/body?serial=%zz", 400, "a broken percent escape"},
    {"/api/body?serial=%4", 400, "a broken percent escape"},
    {"/api/body?serial", 400, "a parameter without a value: key=value"},
    {"/api/summary?", 400, "an empty query string"},
    {"/api/summary?tz=utc&", 400, "an empty parameter"},
    {"/api/summary?&tz=utc", 400, "an empty parameter"},
    {"/api/events?tz=utc", 400, "the parameter 'tz' is not taken here"},
    {"/app.js?v=1", 400, "the parameter 'v' is not taken here"},
    {"/api/events?%0A%1B[2J=1", 400, "a parameter that is not taken here"},
    {"/api/nothing", 404, "no such page"},
    {"/../etc/passwd", 404, "no such page"},
    {"/.hidden", 404, "no such page"},
    {"/%2e%2e/x", 404, "no such page"},
};

class RefusedTarget : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTarget, GetsItsLine)
{
    const ParsedRequest parsed = parseViewRequest(GetParam().target);
    const auto* refusal = std::get_if<ViewRefusal>(&parsed);
    ASSERT_NE(refusal, nullptr) << "accepted";
    EXPECT_EQ(refusal->status, GetParam().status);
    EXPECT_EQ(refusal->line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(PlantView, RefusedTarget, ::testing::ValuesIn(REFUSED));

TEST(PlantViewRequest, ReadsThePageStateAndGivesItBackInOneForm)
{
    const ParsedRequest parsed = parseViewRequest(
        "/?serial=%3Cscript%3E+x&b=12&a=11&rules=41&base_to=2024-03-07&base_from=2024-03-01&chart=u&station=7&tz="
        "local&to=2024-03-14&from=2024-03-01");
    const auto* request = std::get_if<ViewRequest>(&parsed);
    ASSERT_NE(request, nullptr) << std::get<ViewRefusal>(parsed).line;
    EXPECT_EQ(request->kind, ViewRequest::Kind::Page);
    EXPECT_EQ(request->window->length(), 14);
    EXPECT_EQ(request->times, ViewRequest::Times::Local);
    EXPECT_EQ(request->station, 7u);
    EXPECT_EQ(request->chart, ViewRequest::Chart::U);
    EXPECT_EQ(request->rules, 0x09);
    EXPECT_EQ(request->serial, "<script> x");
    EXPECT_EQ(request->diffFrom, 11);
    EXPECT_EQ(request->diffTo, 12);
    EXPECT_EQ(request->canonical(), "/?from=2024-03-01&to=2024-03-14&tz=local&station=7&chart=u&base_from=2024-03-01&"
                                    "base_to=2024-03-07&rules=14&serial=%3Cscript%3E%20x&a=11&b=12");
    EXPECT_EQ(std::get<ViewRequest>(parseViewRequest(request->canonical())), *request);
}

TEST(PlantViewRequest, TakesTheLongestWindowAndNoRules)
{
    const ParsedRequest parsed = parseViewRequest("/api/control?from=2024-01-01&to=2024-12-31&rules=");
    const auto* request = std::get_if<ViewRequest>(&parsed);
    ASSERT_NE(request, nullptr) << std::get<ViewRefusal>(parsed).line;
    EXPECT_EQ(request->window->length(), 366);
    EXPECT_EQ(request->rules, 0);
}

TEST(PlantViewRequest, KeptFuzzInputsAreAnsweredSoundly)
{
    for (const std::string& problem : test::checkKeptViewRequests())
        ADD_FAILURE() << problem;
}

// --- The control chart -------------------------------------------------------

std::vector<ControlChart::Sample> bodies(const std::vector<double>& defects)
{
    std::vector<ControlChart::Sample> samples;
    for (std::size_t i = 0; i < defects.size(); ++i)
        samples.push_back({static_cast<int64_t>(i) * 1000, defects[i], 1});
    return samples;
}

struct RuleCase {
    const char* what;
    std::vector<double> defects; // on a c chart of centre 100 (sigma 10)
    uint8_t enabled;
    std::vector<uint8_t> broken; // per point
};

const RuleCase RULES[] = {
    {"one point beyond 3 sigma, above and below", {100, 131, 100, 69}, 0x0f, {0, 1, 0, 1}},
    {"exactly 3 sigma is no break", {130, 70}, 0x0f, {0, 0}},
    {"two of three beyond 2 sigma on one side", {121, 100, 121}, 0x0f, {0, 0, 2}},
    {"two beyond 2 sigma on opposite sides", {121, 100, 79}, 0x0f, {0, 0, 0}},
    {"four of five beyond 1 sigma on one side", {111, 111, 100, 111, 111}, 0x0f, {0, 0, 0, 0, 4}},
    {"eight on one side", {101, 101, 101, 101, 101, 101, 101, 101, 99}, 0x0f, {0, 0, 0, 0, 0, 0, 0, 8, 0}},
    {"seven on one side is no break", {101, 101, 101, 101, 101, 101, 101, 99}, 0x0f, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"the centre itself breaks the run of eight",
     {101, 101, 101, 101, 100, 101, 101, 101, 101},
     0x0f,
     {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"a point breaking several rules", {121, 121, 131}, 0x0f, {0, 2, 3}},
    {"only the rules enabled", {121, 121, 131}, 0x01, {0, 0, 1}},
    {"no rules", {131, 131}, 0x00, {0, 0}},
};

class ControlRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ControlRules, MarkTheirBreaks)
{
    const ControlChart chart(1000, 10);
    const std::vector<ControlChart::Point> points = chart.points(bodies(GetParam().defects), GetParam().enabled);
    std::vector<uint8_t> broken;
    for (const ControlChart::Point& p : points)
        broken.push_back(p.broken);
    EXPECT_EQ(broken, GetParam().broken) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(PlantView, ControlRules, ::testing::ValuesIn(RULES));

TEST(PlantViewControlChart, AUChartsLimitsFollowTheSubgroupsSize)
{
    // Centre 4 defects per body; a day of 1 body has sigma 2, one of 16
    // bodies sigma 0.5.
    const ControlChart chart(400, 100);
    const std::vector<ControlChart::Point> points =
        chart.points({{0, 9, 1}, {1, 16 * 5.6, 16}, {2, 16 * 5.4, 16}}, ViewRequest::ALL_RULES);
    EXPECT_DOUBLE_EQ(points[0].upper, 10);
    EXPECT_DOUBLE_EQ(points[0].lower, 0);
    EXPECT_DOUBLE_EQ(points[1].upper, 5.5);
    EXPECT_DOUBLE_EQ(points[1].lower, 2.5);
    EXPECT_EQ(points[0].broken, 0) << "9 of a single body lies within 10";
    EXPECT_EQ(points[1].broken & 1, 1) << "5.6 per body of 16 lies beyond 5.5";
    EXPECT_EQ(points[2].broken & 1, 0);
}

TEST(PlantViewControlChart, WithoutABaselineHasNoLimitsToBreak)
{
    const ControlChart chart(0, 0);
    EXPECT_FALSE(chart.hasBaseline());
    for (const ControlChart::Point& p : chart.points(bodies({0, 500}), ViewRequest::ALL_RULES))
        EXPECT_EQ(p.broken, 0);
}

TEST(PlantViewControlChart, ABaselineWithoutDefectsMakesEveryDefectABreak)
{
    const ControlChart chart(0, 50);
    const std::vector<ControlChart::Point> points = chart.points(bodies({0, 1}), 0x01);
    EXPECT_EQ(points[0].broken, 0);
    EXPECT_EQ(points[1].broken, 1);
}

TEST(PlantViewControlChart, ThinningKeepsEveryBreakAndEachRunsExtremes)
{
    std::vector<double> defects;
    for (int i = 0; i < 100000; ++i)
        defects.push_back(100 + (i * 7919 % 41) - 20); // within 2 sigma
    for (const int spike : {5, 33333, 33334, 99999})
        defects[static_cast<std::size_t>(spike)] = 140;
    const ControlChart chart(1000, 10);
    const std::vector<ControlChart::Point> points = chart.points(bodies(defects), 0x01);
    const std::vector<std::size_t> kept = ControlChart::thinned(points, 1000);
    EXPECT_LE(kept.size(), 1000u + 4u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    for (const std::size_t spike : {5u, 33333u, 33334u, 99999u})
        EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), spike)) << "break " << spike << " lost";
    double low = 1e9, high = 0;
    for (const std::size_t i : kept) {
        low = std::min(low, points[i].value);
        high = std::max(high, points[i].value);
    }
    EXPECT_EQ(low, 80);
    EXPECT_EQ(high, 140);
    EXPECT_EQ(ControlChart::thinned(points, 200000).size(), points.size()) << "within the budget, all are kept";
}

} // namespace
} // namespace pixadj::view
