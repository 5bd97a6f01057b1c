#pragma once

#include <cstdint>
#include <string>

#include "platform/ResultCode.h"

namespace pixadj {

// What the detections and the release checks need from their engine: the
// exposures, the progress and the window's log. The engine provides them from
// the camera and the progress window; tests provide frames of their own.
class DetectionHost {
public:
    virtual ~DetectionHost() = default;

    // One exposure into the samples the detection reads: 1 or a capture code.
    [[nodiscard]] virtual ResultCode captureExposure() = 0;

    // Adds 10 to progressPercent and refreshes the window at once.
    virtual void stepProgress() = 0;

    // Sets the pending log text (the heading before a first line).
    virtual void setPendingLog(const std::string& text) = 0;

    // Appends text to the pending log text, refreshes the window at once
    // (which moves it into the log) and empties the pending text.
    virtual void publishLog(const std::string& text) = 0;

    // A pixel the scan recorded (logged with its line), for the run report;
    // the default keeps nothing.
    virtual void notePixel(uint32_t /*x*/, uint32_t /*y*/, uint16_t /*sample*/, uint16_t /*reference*/) {}
};

} // namespace pixadj
