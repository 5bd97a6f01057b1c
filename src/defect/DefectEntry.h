#pragma once

#include <cstdint>

namespace pixadj {

inline constexpr uint32_t PIXELS_PER_LINE = 3904;
inline constexpr uint32_t SENSOR_LINES = 2616;

inline constexpr uint8_t DEFECT_FLAG_LEFT = 0x01;
inline constexpr uint8_t DEFECT_FLAG_RIGHT = 0x02;
inline constexpr uint32_t REMOVED_POSITION = 0xFFFFFFFF;

// One defective pixel; lists of defects are arrays of it with a 12-byte stride.
struct DefectEntry {
    uint32_t position;  // y * PIXELS_PER_LINE + x
    uint16_t level;     // the sample when found
    uint16_t reference; // compensation 1: block level compared with; 2: 0
    uint8_t flags;      // DEFECT_FLAG_LEFT / DEFECT_FLAG_RIGHT
    uint8_t unused[3];  // carried with the entry
};

static_assert(sizeof(DefectEntry) == 12, "DefectEntry is 12 bytes");

// The sensor row (y) of an entry.
inline constexpr uint32_t rowOf(const DefectEntry& entry)
{
    return entry.position / PIXELS_PER_LINE;
}

} // namespace pixadj
