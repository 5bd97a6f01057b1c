#include "camera/AdjustmentState.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/EngineDetectionHost.h"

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
    return detection.detectBlack(settings, list, listCapacity(), count, blockAverages_, totals_.grLevel);
}

} // namespace pixadj
