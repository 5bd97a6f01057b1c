#include "journal/view/HistoryPlot.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pixadj {

namespace {

constexpr MapCanvas::Colour WHITE{255, 255, 255};
constexpr MapCanvas::Colour INK{30, 30, 30};
constexpr MapCanvas::Colour GRID{210, 210, 210};
constexpr int64_t LEFT = 70;
constexpr int64_t RIGHT = 20;
constexpr int64_t PANEL_WIDTH = HistoryPlot::WIDTH - LEFT - RIGHT;
static_assert(PANEL_WIDTH == HistoryPlot::MOST_BARS, "a bar is a pixel wide at least");
constexpr int64_t PANEL_HEIGHT = 200;
constexpr int64_t DEFECT_TOP = 40;
constexpr int64_t FAILURE_TOP = DEFECT_TOP + PANEL_HEIGHT + 60;

int64_t roundedDown(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

// What bar a day goes into: the day itself, or its stretch of weeks
// (1970-01-05 was a Monday, day 4).
int64_t barOf(int64_t day, int64_t daysPerBar)
{
    return daysPerBar == 1 ? day : roundedDown(roundedDown(day + 3, 7), daysPerBar / 7);
}

// The days' runs, failures and defects summed into bars of daysPerBar days.
std::vector<HistoryStats::Day> barsOf(const HistoryStats& stats, int64_t daysPerBar)
{
    std::vector<HistoryStats::Day> bars;
    for (const HistoryStats::Day& day : stats.days) {
        const int64_t bar = barOf(day.number, daysPerBar);
        if (bars.empty() || bars.back().number != bar)
            bars.push_back({bar, day.date});
        bars.back().runs += day.runs;
        bars.back().failures += day.failures;
        bars.back().defects += day.defects;
    }
    return bars;
}

std::size_t barCount(const HistoryStats& stats, int64_t daysPerBar)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < stats.days.size(); ++i) {
        if (i == 0 || barOf(stats.days[i].number, daysPerBar) != barOf(stats.days[i - 1].number, daysPerBar))
            ++count;
    }
    return count;
}

struct Panel {
    int64_t top;
    const char* title;
    double largest;
    MapCanvas::Colour colour;
};

void drawPanel(MapCanvas& canvas, const Panel& panel, const std::vector<double>& values)
{
    canvas.text(LEFT, panel.top - 18, panel.title, INK, 2);
    for (int tick = 0; tick <= 4; ++tick) {
        const int64_t y = panel.top + PANEL_HEIGHT - PANEL_HEIGHT * tick / 4;
        canvas.horizontal(LEFT, y, PANEL_WIDTH, GRID);
        char label[32];
        std::snprintf(label, sizeof label, "%.0f", panel.largest * tick / 4);
        canvas.text(8, y - 3, label, INK);
    }
    if (!values.empty()) {
        const int64_t slot = std::max<int64_t>(1, PANEL_WIDTH / static_cast<int64_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto height = panel.largest > 0 ? static_cast<int64_t>(values[i] / panel.largest * PANEL_HEIGHT) : 0;
            const int64_t x = LEFT + static_cast<int64_t>(i) * slot;
            canvas.fill(x + slot / 8, panel.top + PANEL_HEIGHT - height, std::max<int64_t>(1, slot * 3 / 4), height,
                        panel.colour);
        }
    }
    canvas.frame(LEFT, panel.top, PANEL_WIDTH, PANEL_HEIGHT + 1, INK);
}

} // namespace

int64_t HistoryPlot::daysPerBar(const HistoryStats& stats)
{
    if (stats.days.size() <= MOST_BARS)
        return 1;
    // Days with runs lie at most 2^63 ms apart, 2^37 weeks: the loop ends
    // long before the weeks of a bar could overflow.
    int64_t weeks = 1;
    while (barCount(stats, 7 * weeks) > MOST_BARS)
        weeks *= 2;
    return 7 * weeks;
}

std::string HistoryPlot::grouping(const HistoryStats& stats)
{
    const int64_t days = daysPerBar(stats);
    if (days == 1)
        return {};
    const std::string bar = days == 7 ? "a week" : std::to_string(days / 7) + " weeks";
    return std::to_string(stats.days.size()) + " days with runs are more than the " + std::to_string(MOST_BARS) +
           " bars of a panel: each bar is " + bar + " (Monday to Sunday, UTC)";
}

MapCanvas HistoryPlot::draw(const HistoryStats& stats)
{
    MapCanvas canvas(WIDTH, HEIGHT, WHITE);
    std::vector<double> defects;
    std::vector<double> failures;
    for (const HistoryStats::Day& bar : barsOf(stats, daysPerBar(stats))) {
        defects.push_back(bar.runs ? static_cast<double>(bar.defects) / bar.runs : 0.0);
        failures.push_back(bar.runs ? 100.0 * bar.failures / bar.runs : 0.0);
    }
    const double mostDefects = defects.empty() ? 0.0 : *std::max_element(defects.begin(), defects.end());
    drawPanel(canvas, {DEFECT_TOP, "DEFECTS PER RUN", std::max(1.0, mostDefects), DEFECT_BAR}, defects);
    drawPanel(canvas, {FAILURE_TOP, "FAILURE RATE %", 100.0, FAILURE_BAR}, failures);
    if (!stats.days.empty()) {
        const std::string span = stats.days.front().date + " TO " + stats.days.back().date;
        canvas.text(LEFT, FAILURE_TOP + PANEL_HEIGHT + 14, span, INK, 2);
    }
    const std::string why = grouping(stats);
    if (!why.empty())
        canvas.text(LEFT, FAILURE_TOP + PANEL_HEIGHT + 34, why.substr(why.find("each bar")), INK, 2);
    return canvas;
}

} // namespace pixadj
