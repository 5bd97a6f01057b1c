#include "camera/AdjustmentState.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/EngineDetectionHost.h"
#include "defect/PositionSet.h"

namespace pixadj {

ResultCode DefectAdjuster::detectWhitePoints(DefectEntry* list, uint32_t& count)
{
    const AdjustmentState& state = state_;
    DefectDetection::WhiteSettings settings;
    settings.exposureCount = state.whiteExposureCount;
    settings.darkLevelLimit = state.darkLevelLimit;
    settings.adjustLevel = state.whiteAdjustLevel;
    settings.detectMaxCount = state.detectMaxCount;

    EngineDetectionHost host(*this, EngineDetectionHost::Purpose::Detection);
    DefectDetection detection(host, samples_.data(), grid_);
    PositionSet recorded(repeatBits());
    return detection.detectWhite(settings, list, listCapacity(), recorded, count, totals_.grLevel);
}

} // namespace pixadj
