#include "journal/view/HistoryPlot.h"

#include <algorithm>
#include <cstdio>

namespace pixadj {

namespace {

constexpr MapCanvas::Colour WHITE{255, 255, 255};
constexpr MapCanvas::Colour INK{30, 30, 30};
constexpr MapCanvas::Colour GRID{210, 210, 210};
constexpr int64_t LEFT = 70;
constexpr int64_t RIGHT = 20;
constexpr int64_t PANEL_HEIGHT = 200;
constexpr int64_t DEFECT_TOP = 40;
constexpr int64_t FAILURE_TOP = DEFECT_TOP + PANEL_HEIGHT + 60;

struct Panel {
    int64_t top;
    const char* title;
    double largest;
    MapCanvas::Colour colour;
};

void drawPanel(MapCanvas& canvas, const Panel& panel, const std::vector<double>& values)
{
    const int64_t width = HistoryPlot::WIDTH - LEFT - RIGHT;
    canvas.text(LEFT, panel.top - 18, panel.title, INK, 2);
    for (int tick = 0; tick <= 4; ++tick) {
        const int64_t y = panel.top + PANEL_HEIGHT - PANEL_HEIGHT * tick / 4;
        canvas.horizontal(LEFT, y, width, GRID);
        char label[32];
        std::snprintf(label, sizeof label, "%.0f", panel.largest * tick / 4);
        canvas.text(8, y - 3, label, INK);
    }
    if (!values.empty()) {
        const int64_t slot = std::max<int64_t>(1, width / static_cast<int64_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto height = panel.largest > 0 ? static_cast<int64_t>(values[i] / panel.largest * PANEL_HEIGHT) : 0;
            const int64_t x = LEFT + static_cast<int64_t>(i) * slot;
            canvas.fill(x + slot / 8, panel.top + PANEL_HEIGHT - height, std::max<int64_t>(1, slot * 3 / 4), height,
                        panel.colour);
        }
    }
    canvas.frame(LEFT, panel.top, width, PANEL_HEIGHT + 1, INK);
}

} // namespace

MapCanvas HistoryPlot::draw(const HistoryStats& stats)
{
    MapCanvas canvas(WIDTH, HEIGHT, WHITE);
    std::vector<double> defects;
    std::vector<double> failures;
    for (const HistoryStats::Day& day : stats.days) {
        defects.push_back(day.runs ? static_cast<double>(day.defects) / day.runs : 0.0);
        failures.push_back(day.runs ? 100.0 * day.failures / day.runs : 0.0);
    }
    const double mostDefects = defects.empty() ? 0.0 : *std::max_element(defects.begin(), defects.end());
    drawPanel(canvas, {DEFECT_TOP, "DEFECTS PER RUN", std::max(1.0, mostDefects), DEFECT_BAR}, defects);
    drawPanel(canvas, {FAILURE_TOP, "FAILURE RATE %", 100.0, FAILURE_BAR}, failures);
    if (!stats.days.empty()) {
        const std::string span = stats.days.front().date + " TO " + stats.days.back().date;
        canvas.text(LEFT, FAILURE_TOP + PANEL_HEIGHT + 14, span, INK, 2);
    }
    return canvas;
}

} // namespace pixadj
