#pragma once

#include <cstdint>

#include "defect/AreaGrid.h"
#include "defect/AreaScan.h"
#include "defect/BlockIndex.h"
#include "defect/DefectEntry.h"
#include "platform/ResultCode.h"

namespace pixadj {

class DetectionHost;
class PositionSet;

// The detections of the two compensations and their release checks, over
// the exposures that the host takes into samples and the area grid of the
// engine. Each exposure is judged by the scans of AreaScan; the failing
// pixels are logged and counted by a DefectCollector.
class DefectDetection {
public:
    struct BlackSettings {
        uint8_t exposureCount = 0;
        uint16_t grLevelMin = 0;
        uint16_t grLevelMax = 0;
        double thresholdPercent = 0.0;
        uint32_t detectMaxCount = 0;
    };

    struct WhiteSettings {
        uint8_t exposureCount = 0;
        uint16_t darkLevelLimit = 0;
        uint16_t adjustLevel = 0;
        uint32_t detectMaxCount = 0;
    };

    // samples (borrowed) is where the host's exposures land; grid (borrowed)
    // the adjustment area.
    DefectDetection(DetectionHost& host, const uint16_t* samples, const AreaGrid& grid);

    // Black points of compensation 1 into list (capacity entries), from index
    // 0; count receives the number of entries only on 1. recorded (borrowed)
    // is where the detection keeps the positions listed, for its repeats.
    // Returns 1, a capture code, RESULT_GR_LEVEL_ERROR or RESULT_COUNT_OVER_ERROR.
    [[nodiscard]] ResultCode detectBlack(const BlackSettings& settings, DefectEntry* list, uint32_t capacity,
                                         PositionSet& recorded, uint32_t& count, BlockAverages& averages,
                                         uint16_t& grLevel);

    // White points of compensation 2 added to the count entries already in
    // list; count receives the new number on 1 and on RESULT_DARK_COUNT_OVER_ERROR.
    // recorded as for detectBlack. Returns 1, a capture code,
    // RESULT_DARK_LEVEL_ERROR or RESULT_DARK_COUNT_OVER_ERROR.
    [[nodiscard]] ResultCode detectWhite(const WhiteSettings& settings, DefectEntry* list, uint32_t capacity,
                                         PositionSet& recorded, uint32_t& count, uint16_t& grLevel);

    // The release check of compensation 1: count receives the failing pixels
    // on 1. Returns 1, a capture code or RESULT_COUNT_OVER_ERROR.
    [[nodiscard]] ResultCode checkBlack(double checkPercent, uint32_t detectMaxCount, uint32_t& count,
                                        BlockAverages& averages);

    // The release check of compensation 2: count receives the failing pixels
    // on 1 and on RESULT_DARK_COUNT_OVER_ERROR. Returns 1, a capture code or
    // RESULT_DARK_COUNT_OVER_ERROR.
    [[nodiscard]] ResultCode checkWhite(uint16_t checkLevel, uint32_t detectMaxCount, uint32_t& count);

private:
    // One exposure and its progress step, whatever the capture gave.
    [[nodiscard]] ResultCode captureAndStep();

    DetectionHost& host_;
    const uint16_t* samples_;
    const AreaGrid& grid_;
    BlockIndex index_;
};

} // namespace pixadj
