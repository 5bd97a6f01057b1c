#pragma once

#include <cstdint>
#include <vector>

#include "camera/RecordedExposure.h"
#include "camera/RecordedPixel.h"
#include "camera/RecordedStep.h"
#include "platform/ResultCode.h"

namespace pixadj {

// What one compensation step did, filled by its engine: its stages, its
// exposures, its defects, the tables it wrote and its release check.
struct RecordedCompensation {
    // A table the compensation wrote (or tried to write) into the camera.
    struct Table {
        std::vector<uint8_t> bytes;     // the encoded table, its whole extent
        uint32_t sectionCounts[4] = {}; // entries of CH0 field 1, CH1 field 1, CH0 field 2, CH1 field 2
        ResultCode result = RESULT_OK;
    };

    // The release check, when it ran.
    struct Check {
        bool ran = false;
        ResultCode result = RESULT_OK;
        uint32_t count = 0; // the failing pixels it counted
        std::vector<RecordedPixel> failed;
    };

    // The adjustment area of "STD.DAT" and its blocks, when it was read.
    struct Area {
        bool read = false;
        uint32_t xStart = 0;
        uint32_t xEnd = 0;
        uint32_t yStart = 0;
        uint32_t yEnd = 0;
        std::vector<uint16_t> columnWidths;
        std::vector<uint16_t> rowHeights;
    };

    uint8_t kind = 0; // 1 or 2
    Area area;
    ResultCode result = RESULT_OK;
    std::vector<RecordedStep> stages;
    std::vector<RecordedExposure> exposures;
    // The defects as found (detection, and the camera's table read back) until
    // the list is validated and split; from then on the list the table is
    // encoded from, in section and readout order.
    std::vector<RecordedPixel> defects;
    bool defectsValidated = false;
    uint32_t entriesReadBack = 0; // entries of the camera's table read back
    std::vector<Table> tables;
    Check check;
    // The step's totals as its log block reports them.
    uint16_t grLevel = 0;
    uint16_t detectedCount = 0;
    uint16_t checkCount = 0;
    bool tableWritten = false;
};

} // namespace pixadj
