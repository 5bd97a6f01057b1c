#pragma once

#include <string>

#include "defect/DetectionHost.h"

namespace pixadj {

class DefectAdjuster;

// The engine's exposures, progress and log for its detections and checks:
// each exposure is captureRaw (its result stored in lastResult), the log goes
// through the pending log text of AdjustmentState and the progress window.
// The exposures and the recorded pixels go into the engine's record too: a
// detection's pixels as its defects, a check's as its failing pixels.
class EngineDetectionHost : public DetectionHost {
public:
    enum class Purpose {
        Detection,
        Check
    };

    EngineDetectionHost(DefectAdjuster& engine, Purpose purpose) : engine_(engine), purpose_(purpose) {}

    [[nodiscard]] ResultCode captureExposure() override;
    void stepProgress() override;
    void setPendingLog(const std::string& text) override;
    void publishLog(const std::string& text) override;
    void notePixel(uint32_t x, uint32_t y, uint16_t sample, uint16_t reference) override;

private:
    DefectAdjuster& engine_;
    Purpose purpose_;
};

} // namespace pixadj
