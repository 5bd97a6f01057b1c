#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "defect/AreaGrid.h"

namespace pixadj {

class BlockIndex;
class DeviationJudge;

// Per-block channel averages of compensation 1, by plane, row block and
// column block: each entry is the plane's average over the block, A x 0.1.
using BlockAverages = double[4][AREA_MAX_DIVISION][AREA_MAX_DIVISION];

// The scans of one exposure over the adjustment area of the unpacked samples
// (pixel (x, y) at y x 3904 + x). Pixels are visited row by row from yStart
// to yEnd and, within a row, column by column from xStart to xEnd (both
// inclusive, clipped to the frame); every failing pixel is handed over in
// that order.
class AreaScan {
public:
    struct Hit {
        uint32_t x;
        uint32_t y;
        uint16_t sample;
        uint16_t reference; // the block level compared with; 0 for a level scan
    };
    // Returns false to end the scan at this pixel.
    using HitHandler = std::function<bool(const Hit&)>;

    // The blockAverages plane of a pixel: 0 even row / odd column, 1 odd row /
    // even column, 2 even / even (Gr), 3 odd / odd.
    static int planeOf(uint32_t y, uint32_t x);

    // The Gr level in LSB of the centre window, columns 1802 to 2101 and rows
    // 1158 to 1457.
    static uint16_t centreGrLevel(const uint16_t* samples);

    // The four plane levels of the centre window in channelAverages' order
    // (Gr, Gb, R, B), each the average times 10.
    static std::array<uint16_t, 4> centreAverages(const uint16_t* samples);

    // The channel averages of every block of the grid, stored as A x 0.1 into
    // the plane the pixel parities give (the Gr average into plane 2).
    static void blockAverages(const uint16_t* samples, const AreaGrid& grid, const BlockIndex& index,
                              BlockAverages& averages);

    // The block level of an entry of the table: its truncation to an integer.
    static uint16_t referenceOf(double average);

    // Hands over every pixel whose deviation from its block level exceeds the
    // judge's threshold. Returns false when the handler ended the scan.
    [[nodiscard]] static bool scanDeviation(const uint16_t* samples, const AreaGrid& grid, const BlockIndex& index,
                                            const BlockAverages& averages, DeviationJudge& judge,
                                            const HitHandler& onHit);

    // Hands over every pixel whose sample is strictly above level. Returns
    // false when the handler ended the scan.
    [[nodiscard]] static bool scanLevel(const uint16_t* samples, const AreaGrid& grid, uint16_t level,
                                        const HitHandler& onHit);
};

} // namespace pixadj
