#pragma once

#include <cstdint>

namespace pixadj {

// A pixel a compensation listed: a defect of its list, or a pixel that failed
// its release check. exposure is the index, among the compensation's
// exposures, of the one that found it; NO_EXPOSURE for an entry read back
// from the camera's table.
struct RecordedPixel {
    static constexpr int32_t NO_EXPOSURE = -1;

    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t level = 0;
    uint16_t reference = 0;
    uint8_t flags = 0;
    int32_t exposure = NO_EXPOSURE;
    bool fromCamera = false;
};

} // namespace pixadj
