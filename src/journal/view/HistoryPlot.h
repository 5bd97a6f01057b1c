#pragma once

#include "journal/view/HistoryStats.h"
#include "report/MapCanvas.h"

namespace pixadj {

// The picture of pixadj history --plot: for each day that has runs (oldest
// at the left, days without runs left out), above the mean defects found
// per run as a bar, below the failure rate as a bar from 0 to 100 %; the
// defect panel is scaled to its largest day.
class HistoryPlot {
public:
    static constexpr uint32_t WIDTH = 960;
    static constexpr uint32_t HEIGHT = 560;
    static constexpr MapCanvas::Colour DEFECT_BAR{40, 90, 200};
    static constexpr MapCanvas::Colour FAILURE_BAR{210, 50, 40};

    static MapCanvas draw(const HistoryStats& stats);
};

} // namespace pixadj
