#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pixadj {

class CameraLink;

// The module-wide state: the settings of the current call and what the run
// leaves for the window. One instance, owned by the application object
// (entry/), which lends it to the progress window; the window lends it to the
// engine of each compensation step. Zero at load; each field keeps its value
// from one call to the next until something overwrites it.
struct AdjustmentState {
    AdjustmentState();
    ~AdjustmentState();
    AdjustmentState(const AdjustmentState&) = delete;
    AdjustmentState& operator=(const AdjustmentState&) = delete;

    uint8_t adjustKind = 0;
    uint16_t stepMask = 0;
    double blackThresholdPercent = 0.0;
    double blackCheckPercent = 0.0;
    uint16_t grLevelMax = 0;
    uint16_t grLevelMin = 0;
    uint32_t detectMaxCount = 0;
    uint8_t blackExposureCount = 0;
    uint32_t blackShutter = 0;
    uint8_t blackCheckEnable = 0;
    uint16_t whiteAdjustLevel = 0;
    uint16_t whiteCheckLevel = 0;
    uint16_t darkLevelLimit = 0;
    uint8_t whiteExposureCount = 0;
    uint32_t whiteShutter = 0;
    uint8_t whiteCheckEnable = 0;

    uint8_t tableWritten = 0;
    uint32_t progressPercent = 0;
    std::string pendingLogText;

    // Created by the progress window before the run, deleted when it closes.
    std::unique_ptr<CameraLink> cameraLink;
};

} // namespace pixadj
