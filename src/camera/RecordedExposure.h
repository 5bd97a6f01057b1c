#pragma once

#include <cstdint>
#include <string>

#include "platform/ResultCode.h"

namespace pixadj {

// One exposure a compensation took: what for, with which shutter setting,
// the capture's result and, when it landed, the centre window's plane
// levels, each the plane's average times 10 rounded half up, in the order
// Gr (even row, even column), Gb (odd, odd), R (even, odd), B (odd, even).
struct RecordedExposure {
    std::string purpose; // "detection" or "check"
    uint32_t shutter = 0;
    ResultCode result = RESULT_OK;
    uint16_t planeTenths[4] = {};
};

} // namespace pixadj
