#include "defect/EngineDetectionHost.h"

#include "camera/AdjustmentState.h"
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode EngineDetectionHost::captureExposure()
{
    engine_.setLastResult(engine_.captureRaw());
    return engine_.lastResult();
}

void EngineDetectionHost::stepProgress()
{
    engine_.stepProgress();
}

void EngineDetectionHost::setPendingLog(const std::string& text)
{
    engine_.state().pendingLogText = text;
}

void EngineDetectionHost::publishLog(const std::string& text)
{
    engine_.publishLog(text);
}

} // namespace pixadj
