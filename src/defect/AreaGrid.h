#pragma once

#include <cstdint>

namespace pixadj {

inline constexpr uint32_t AREA_SIZE_SLOTS = 20;
inline constexpr uint32_t AREA_MAX_DIVISION = 10;

// The adjustment area and its blocks, as "STD.DAT" gives them: columns
// xStart..xEnd and rows yStart..yEnd (both inclusive), cut into xDivision
// column blocks of widths xSize[] and yDivision row blocks of heights ySize[].
struct AreaGrid {
    uint32_t xStart = 2;
    uint32_t xEnd = 3899;
    uint32_t yStart = 1;
    uint32_t yEnd = 2614;
    uint32_t xDivision = 7;
    uint32_t yDivision = 7;
    uint16_t xSize[AREA_SIZE_SLOTS] = {};
    uint16_t ySize[AREA_SIZE_SLOTS] = {};
};

} // namespace pixadj
