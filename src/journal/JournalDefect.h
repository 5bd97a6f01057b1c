#pragma once

#include <cstdint>

namespace pixadj {

// One defect of a journalled run: an entry of the list a compensation
// encoded into the camera's table (or had found when it stopped).
struct JournalDefect {
    uint8_t compensation = 0; // 1 or 2
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t level = 0;
    uint16_t reference = 0;
    uint8_t flags = 0;
    bool fromCamera = false; // read back from the camera's table, not new

    bool operator==(const JournalDefect&) const = default;
};

} // namespace pixadj
