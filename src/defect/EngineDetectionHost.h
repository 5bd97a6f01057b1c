#pragma once

#include <string>

#include "defect/DetectionHost.h"

namespace pixadj {

class DefectAdjuster;

// The engine's exposures, progress and log for its detections and checks:
// each exposure is captureRaw (its result stored in lastResult), the log goes
// through the pending log text of AdjustmentState and the progress window.
class EngineDetectionHost : public DetectionHost {
public:
    explicit EngineDetectionHost(DefectAdjuster& engine) : engine_(engine) {}

    [[nodiscard]] ResultCode captureExposure() override;
    void stepProgress() override;
    void setPendingLog(const std::string& text) override;
    void publishLog(const std::string& text) override;

private:
    DefectAdjuster& engine_;
};

} // namespace pixadj
