/*
 * Runs black point detection for compensation 1 by passing the engine's settings, sample buffer
 * and grid to a DefectDetection, which reaches the engine through a host built on it.
 */
#include "camera/AdjustmentState.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/EngineDetectionHost.h"
#include "defect/PositionSet.h"

namespace pixadj {

ResultCode DefectAdjuster::detectBlackPoints(DefectEntry* list, uint32_t& count)
{
    const AdjustmentState& state = state_;
    DefectDetection::BlackSettings settings;
    settings.exposureCount = state.blackExposureCount;
    settings.grLevelMin = state.grLevelMin;
    settings.grLevelMax = state.grLevelMax;
    settings.thresholdPercent = state.blackThresholdPercent;
    settings.detectMaxCount = state.detectMaxCount;

    EngineDetectionHost host(*this, EngineDetectionHost::Purpose::Detection);
    DefectDetection detection(host, samples_.data(), grid_);
    PositionSet recorded(repeatBits());
    // list needs room for listCapacity() entries, the bound passed here; runCompensation1 passes
    // foundList_, allocated for that many.
    return detection.detectBlack(settings, list, listCapacity(), recorded, count, blockAverages_, totals_.grLevel);
}

} // namespace pixadj
