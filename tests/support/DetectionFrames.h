#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "defect/AreaGrid.h"

namespace pixadj::test {

// One pixel of a frame set to an exact sample value.
struct FixedPixel {
    uint32_t x;
    uint32_t y;
    uint16_t value;
};

// How a test frame (3904 x 2616) is made: every pixel at the level of its
// colour plane (by row and column parity: [even row][even column] ...), with
// uniform noise of +-noise LSB inside `noiseArea` and the centre window, then
// the fixed pixels on top. The same recipe always gives the same frame.
struct FrameRecipe {
    uint16_t levels[2][2] = {{1000, 1000}, {1000, 1000}};
    uint32_t noise = 0;
    AreaGrid noiseArea;
    uint32_t seed = 1;
    std::vector<FixedPixel> pixels;
};

void paintFrame(const FrameRecipe& recipe, uint16_t* samples);

// A frame with every colour plane at level, without noise, and the fixed
// pixels on top.
FrameRecipe flatFrame(uint16_t level, std::vector<FixedPixel> pixels = {});

// The grid of examples/STD.DAT: columns 2..3899 and rows 1..2614 in 7 x 7 blocks.
AreaGrid standardGrid();

// A grid over a random area of at most maxWidth x maxHeight pixels inside the
// frame, cut into 1 to 10 blocks each way (blocks of one pixel included),
// whose sizes add up to the area exactly.
AreaGrid randomGrid(std::mt19937& random, uint32_t maxWidth, uint32_t maxHeight);

// A random pixel of the grid's area.
FixedPixel randomPixelIn(std::mt19937& random, const AreaGrid& grid, uint16_t value);

// The number of pixel lines ("[n] (x,y) = ...") in a log text.
std::size_t loggedPixels(const std::string& log);

} // namespace pixadj::test
