#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "defect/AreaGrid.h"
#include "defect/DefectDetection.h"
#include "defect/DefectEntry.h"
#include "platform/ResultCode.h"

namespace pixadj::reference {

// Paints exposure number `exposure` (from 0) into a 3904 x 2616 frame.
using FramePainter = std::function<void(uint32_t exposure, uint16_t* samples)>;

// What a detection or a check leaves behind.
struct DetectionOutcome {
    ResultCode result = 1;
    std::vector<DefectEntry> list; // the entries written, from index 0
    uint32_t count = 0;            // the count argument afterwards
    std::string log;               // the text that reached the window's log
    uint16_t grLevel = 0;
    double blockAverages[4][10][10] = {};
    uint32_t progressSteps = 0;
};

// Literal, slow versions of the detections and the release checks, written
// straight from their defined procedures: a search of the blocks for every
// pixel, a division for every pixel, a linear search for repeats. The oracle
// of the differential tests and the benchmarks. The plane averages are
// those of ReferenceRawReader.
DetectionOutcome detectBlackPoints(const FramePainter& paint, const AreaGrid& grid,
                                   const DefectDetection::BlackSettings& settings);

// initial: the entries already in the list (read back from the camera).
DetectionOutcome detectWhitePoints(const FramePainter& paint, const AreaGrid& grid,
                                   const DefectDetection::WhiteSettings& settings,
                                   const std::vector<DefectEntry>& initial);

DetectionOutcome checkBlackRelease(const FramePainter& paint, const AreaGrid& grid, double checkPercent,
                                   uint32_t detectMaxCount);

DetectionOutcome checkWhiteRelease(const FramePainter& paint, const AreaGrid& grid, uint16_t checkLevel,
                                   uint32_t detectMaxCount);

} // namespace pixadj::reference
