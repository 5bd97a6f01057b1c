#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/EngineDetectionHost.h"
#include "entry/AdjustmentState.h"

namespace pixadj {

namespace {

constexpr ResultCode CHECK_ERROR = 17006;

} // namespace

ResultCode DefectAdjuster::runReleaseCheck()
{
    uint32_t count = 0;
    ResultCode result = adjustmentState().adjustKind == 0 ? checkBlackRelease(count)
                                                          : checkWhiteRelease(count);
    if (result != RESULT_OK)
        return result;
    checkCount = static_cast<uint16_t>(count);
    return count != 0 ? CHECK_ERROR : RESULT_OK;
}

ResultCode DefectAdjuster::checkBlackRelease(uint32_t& count)
{
    const AdjustmentState& state = adjustmentState();
    EngineDetectionHost host(*this);
    DefectDetection detection(host, samples.data(), grid);
    return detection.checkBlack(state.blackCheckPercent, state.detectMaxCount, count, blockAverages);
}

ResultCode DefectAdjuster::checkWhiteRelease(uint32_t& count)
{
    const AdjustmentState& state = adjustmentState();
    EngineDetectionHost host(*this);
    DefectDetection detection(host, samples.data(), grid);
    return detection.checkWhite(state.whiteCheckLevel, state.detectMaxCount, count);
}

} // namespace pixadj
