#include "support/DetectionFrames.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "defect/DefectEntry.h"

namespace pixadj::test {

namespace {

void addNoise(const FrameRecipe& recipe, uint16_t* samples, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
              std::mt19937& random)
{
    std::uniform_int_distribution<int> noise(-static_cast<int>(recipe.noise), static_cast<int>(recipe.noise));
    for (uint32_t y = y0; y <= y1 && y < SENSOR_LINES; ++y) {
        for (uint32_t x = x0; x <= x1 && x < PIXELS_PER_LINE; ++x) {
            int value = recipe.levels[y & 1][x & 1] + noise(random);
            samples[y * PIXELS_PER_LINE + x] = static_cast<uint16_t>(std::clamp(value, 0, 4095));
        }
    }
}

// Splits total into parts positive sizes.
void randomSizes(std::mt19937& random, uint32_t total, uint32_t parts, uint16_t* sizes)
{
    std::vector<uint32_t> cuts;
    std::vector<uint32_t> all(total - 1);
    for (uint32_t i = 0; i < total - 1; ++i)
        all[i] = i + 1;
    std::shuffle(all.begin(), all.end(), random);
    cuts.assign(all.begin(), all.begin() + (parts - 1));
    cuts.push_back(0);
    cuts.push_back(total);
    std::sort(cuts.begin(), cuts.end());
    for (uint32_t i = 0; i < parts; ++i)
        sizes[i] = static_cast<uint16_t>(cuts[i + 1] - cuts[i]);
}

} // namespace

void paintFrame(const FrameRecipe& recipe, uint16_t* samples)
{
    std::vector<uint16_t> rows[2];
    for (int parity = 0; parity < 2; ++parity) {
        rows[parity].resize(PIXELS_PER_LINE);
        for (uint32_t x = 0; x < PIXELS_PER_LINE; ++x)
            rows[parity][x] = recipe.levels[parity][x & 1];
    }
    for (uint32_t y = 0; y < SENSOR_LINES; ++y)
        std::memcpy(samples + std::size_t{y} * PIXELS_PER_LINE, rows[y & 1].data(), PIXELS_PER_LINE * sizeof(uint16_t));
    if (recipe.noise != 0) {
        std::mt19937 random(recipe.seed);
        const AreaGrid& area = recipe.noiseArea;
        addNoise(recipe, samples, area.xStart, area.xEnd, area.yStart, area.yEnd, random);
        addNoise(recipe, samples, 1802, 2101, 1158, 1457, random);
    }
    for (const FixedPixel& pixel : recipe.pixels)
        samples[pixel.y * PIXELS_PER_LINE + pixel.x] = pixel.value;
}

FrameRecipe flatFrame(uint16_t level, std::vector<FixedPixel> pixels)
{
    FrameRecipe recipe;
    recipe.levels[0][0] = recipe.levels[0][1] = recipe.levels[1][0] = recipe.levels[1][1] = level;
    recipe.pixels = std::move(pixels);
    return recipe;
}

AreaGrid standardGrid()
{
    AreaGrid grid;
    grid.xStart = 2;
    grid.xEnd = 3899;
    grid.yStart = 1;
    grid.yEnd = 2614;
    grid.xDivision = 7;
    grid.yDivision = 7;
    const uint16_t widths[7] = {557, 557, 557, 557, 557, 557, 556};
    const uint16_t heights[7] = {374, 374, 374, 373, 373, 373, 373};
    std::copy(widths, widths + 7, grid.xSize);
    std::copy(heights, heights + 7, grid.ySize);
    return grid;
}

AreaGrid randomGrid(std::mt19937& random, uint32_t maxWidth, uint32_t maxHeight)
{
    AreaGrid grid;
    uint32_t width = std::uniform_int_distribution<uint32_t>(1, maxWidth)(random);
    uint32_t height = std::uniform_int_distribution<uint32_t>(1, maxHeight)(random);
    grid.xStart = std::uniform_int_distribution<uint32_t>(0, PIXELS_PER_LINE - width)(random);
    grid.yStart = std::uniform_int_distribution<uint32_t>(0, SENSOR_LINES - height)(random);
    grid.xEnd = grid.xStart + width - 1;
    grid.yEnd = grid.yStart + height - 1;
    grid.xDivision = std::uniform_int_distribution<uint32_t>(1, std::min<uint32_t>(10, width))(random);
    grid.yDivision = std::uniform_int_distribution<uint32_t>(1, std::min<uint32_t>(10, height))(random);
    randomSizes(random, width, grid.xDivision, grid.xSize);
    randomSizes(random, height, grid.yDivision, grid.ySize);
    return grid;
}

FixedPixel randomPixelIn(std::mt19937& random, const AreaGrid& grid, uint16_t value)
{
    uint32_t x = std::uniform_int_distribution<uint32_t>(grid.xStart, grid.xEnd)(random);
    uint32_t y = std::uniform_int_distribution<uint32_t>(grid.yStart, grid.yEnd)(random);
    return FixedPixel{x, y, value};
}

std::size_t loggedPixels(const std::string& log)
{
    std::size_t lines = 0;
    for (std::size_t at = log.find(") = "); at != std::string::npos; at = log.find(") = ", at + 1))
        ++lines;
    return lines;
}

} // namespace pixadj::test
