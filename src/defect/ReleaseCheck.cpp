/*
 * Runs the black or the white release check, as adjustKind selects, and turns the count it reports
 * into a result. Both use a host with the Check purpose, so noted pixels join the record's failed
 * list.
 */
#include "camera/AdjustmentState.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/EngineDetectionHost.h"

namespace pixadj {

ResultCode DefectAdjuster::runReleaseCheck()
{
    uint32_t count = 0;
    ResultCode result = state_.adjustKind == 0 ? checkBlackRelease(count) : checkWhiteRelease(count);
    record_.check.ran = true;
    record_.check.count = count;
    // A check that ends with an error keeps its own code and leaves checkCount as it was;
    // otherwise a count of 3 gives RESULT_CHECK_ERROR and 0 gives RESULT_OK.
    if (result == RESULT_OK) {
        totals_.checkCount = static_cast<uint16_t>(count);
        result = count != 0 ? RESULT_CHECK_ERROR : RESULT_OK;
    }
    record_.check.result = result;
    return result;
}

ResultCode DefectAdjuster::checkBlackRelease(uint32_t& count)
{
    EngineDetectionHost host(*this, EngineDetectionHost::Purpose::Check);
    DefectDetection detection(host, samples_.data(), grid_);
    return detection.checkBlack(state_.blackCheckPercent, state_.detectMaxCount, count, blockAverages_);
}

ResultCode DefectAdjuster::checkWhiteRelease(uint32_t& count)
{
    EngineDetectionHost host(*this, EngineDetectionHost::Purpose::Check);
    DefectDetection detection(host, samples_.data(), grid_);
    return detection.checkWhite(state_.whiteCheckLevel, state_.detectMaxCount, count);
}

} // namespace pixadj
