#include "defect/EngineDetectionHost.h"

#include "defect/DefectAdjuster.h"
#include "entry/AdjustmentState.h"

namespace pixadj {

ResultCode EngineDetectionHost::captureExposure()
{
    engine_.lastResult = engine_.captureRaw();
    return engine_.lastResult;
}

void EngineDetectionHost::stepProgress()
{
    engine_.stepProgress();
}

void EngineDetectionHost::setPendingLog(const std::string& text)
{
    adjustmentState().pendingLogText = text;
}

void EngineDetectionHost::publishLog(const std::string& text)
{
    engine_.publishLog(text);
}

} // namespace pixadj
