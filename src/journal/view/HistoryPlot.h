#pragma once

#include <cstdint>
#include <string>

#include "journal/view/HistoryStats.h"
#include "report/MapCanvas.h"

namespace pixadj {

// The picture of pixadj history --plot: for each day that has runs (oldest
// at the left, days without runs left out), above the mean defects found
// per run as a bar, below the failure rate as a bar from 0 to 100 %; the
// defect panel is scaled to its largest bar. A panel holds MOST_BARS bars of
// a pixel at least: when the days with runs are more, each bar is a week
// (Monday to Sunday, UTC), or as many weeks (2, 4, 8, ...) as it takes for
// the bars to fit, and the picture says so under the panels. No day is
// ever left out.
class HistoryPlot {
public:
    static constexpr uint32_t WIDTH = 960;
    static constexpr uint32_t HEIGHT = 560;
    static constexpr uint32_t MOST_BARS = 870;
    static constexpr MapCanvas::Colour DEFECT_BAR{40, 90, 200};
    static constexpr MapCanvas::Colour FAILURE_BAR{210, 50, 40};

    // The days a bar stands for: 1, else 7 times a power of two.
    [[nodiscard]] static int64_t daysPerBar(const HistoryStats& stats);
    // Why the bars are not days, and what each is: "1200 days with runs are
    // more than the 870 bars of a panel: each bar is a week (Monday to
    // Sunday, UTC)"; empty when each bar is a day.
    [[nodiscard]] static std::string grouping(const HistoryStats& stats);

    static MapCanvas draw(const HistoryStats& stats);
};

} // namespace pixadj
