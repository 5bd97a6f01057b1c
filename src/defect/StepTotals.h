#pragma once

#include <cstdint>

namespace pixadj {

// What a compensation step reports of its engine's run: the defects in the
// table, the four list counts, the pixels that failed the release check and
// the Gr level of the last exposure judged.
struct StepTotals {
    uint16_t grLevel = 0;
    uint16_t detectedCount = 0;
    uint16_t checkCount = 0;
    uint16_t ch0Field1Count = 0;
    uint16_t ch0Field2Count = 0;
    uint16_t ch1Field1Count = 0;
    uint16_t ch1Field2Count = 0;
};

} // namespace pixadj
