/*
 * Connects a detection or a check to the engine: a capture fills the engine's samples, and its
 * outcome joins the record's exposures. Noted pixels are tied to the exposure recorded last, so a
 * scan must capture before it notes any.
 */
#include "defect/EngineDetectionHost.h"

#include <algorithm>
#include <array>

#include "camera/AdjustmentState.h"
#include "camera/RecordedCompensation.h"
#include "defect/AreaScan.h"
#include "defect/DefectAdjuster.h"

namespace pixadj {

ResultCode EngineDetectionHost::captureExposure()
{
    engine_.setLastResult(engine_.captureRaw());
    const AdjustmentState& state = engine_.state();
    RecordedExposure exposure;
    exposure.purpose = purpose_ == Purpose::Detection ? "detection" : "check";
    // The same choice captureRaw makes, so the record shows the shutter it works with.
    exposure.shutter = state.adjustKind != 0 ? state.whiteShutter : state.blackShutter;
    exposure.result = engine_.lastResult();
    // A failed capture is recorded without plane averages, because captureRaw then leaves the
    // previous samples in place.
    if (exposure.result == RESULT_OK) {
        const std::array<uint16_t, 4> tenths = AreaScan::centreAverages(engine_.samples().data());
        std::copy(tenths.begin(), tenths.end(), exposure.planeTenths);
    }
    engine_.record().exposures.push_back(exposure);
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

void EngineDetectionHost::notePixel(uint32_t x, uint32_t y, uint16_t sample, uint16_t reference)
{
    RecordedCompensation& record = engine_.record();
    RecordedPixel pixel;
    pixel.x = x;
    pixel.y = y;
    pixel.level = sample;
    pixel.reference = reference;
    // Index of the newest exposure: 2 when three are recorded, -1 when there is none.
    pixel.exposure = static_cast<int32_t>(record.exposures.size()) - 1;
    (purpose_ == Purpose::Detection ? record.defects : record.check.failed).push_back(pixel);
}

} // namespace pixadj
