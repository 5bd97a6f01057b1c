#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/EngineDetectionHost.h"
#include "entry/AdjustmentState.h"

namespace pixadj {

ResultCode DefectAdjuster::detectWhitePoints(DefectEntry* list, uint32_t& count)
{
    const AdjustmentState& state = adjustmentState();
    DefectDetection::WhiteSettings settings;
    settings.exposureCount = state.whiteExposureCount;
    settings.darkLevelLimit = state.darkLevelLimit;
    settings.adjustLevel = state.whiteAdjustLevel;
    settings.detectMaxCount = state.detectMaxCount;

    EngineDetectionHost host(*this);
    DefectDetection detection(host, samples.data(), grid);
    return detection.detectWhite(settings, list, listCapacity(), count, grLevel);
}

} // namespace pixadj
