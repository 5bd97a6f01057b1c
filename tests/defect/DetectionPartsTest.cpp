#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "defect/AreaScan.h"
#include "defect/BlockIndex.h"
#include "defect/DeviationJudge.h"
#include "defect/PositionSet.h"
#include "platform/DoubleRounding.h"
#include "support/DetectionFrames.h"

namespace pixadj {
namespace {

// For every reference a scan can meet and each threshold, the pass band holds
// exactly the samples that the defined test lets pass.
TEST(DeviationJudge, BandHoldsExactlyThePassingSamples)
{
    const double thresholds[] = {25.0,
                                 12.5,
                                 0.0,
                                 10.0,
                                 33.333333333333336,
                                 99.99,
                                 100.0,
                                 150.0,
                                 -1.0,
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
    // The defined test in double precision, whatever the processor.
    const DoubleRounding rounding;
    for (double threshold : thresholds) {
        SCOPED_TRACE(threshold);
        DeviationJudge judge(threshold);
        for (uint32_t reference = 0; reference < DeviationJudge::SAMPLE_VALUES; ++reference) {
            const auto r = static_cast<uint16_t>(reference);
            const PassBand band = judge.band(r);
            uint32_t mismatches = 0;
            for (uint32_t sample = 0; sample < DeviationJudge::SAMPLE_VALUES; ++sample) {
                const auto s = static_cast<uint16_t>(sample);
                double deviation = std::fabs(100.0 - static_cast<double>(s) / r * 100.0);
                mismatches += band.passes(s) == (deviation > threshold);
            }
            ASSERT_EQ(mismatches, 0u) << "reference " << r;
        }
    }
}

TEST(DeviationJudge, BoundariesOfTheDefinedTest)
{
    struct Case {
        uint16_t sample;
        uint16_t reference;
        double threshold;
        bool exceeds;
    };
    const Case cases[] = {
        {768, 1024, 25.0, false},
        {767, 1024, 25.0, true},
        {1280, 1024, 25.0, false},
        {1281, 1024, 25.0, true},
        {1152, 1024, 12.5, false},
        {1153, 1024, 12.5, true},
        {896, 1024, 12.5, false},
        {895, 1024, 12.5, true},
        {0, 0, 25.0, false},
        {1, 0, 25.0, true},
        {1024, 1024, 0.0, false},
        {1025, 1024, 0.0, true},
        // Deviations a hair below 33.3 in double precision (33.29999999999999716
        // is the threshold): 80-bit x87 intermediates, whatever precision the
        // host left the unit in, must not push them above it.
        {667, 1000, 33.3, false},
        {1333, 1000, 33.3, false},
        {2001, 3000, 33.3, false},
        {2666, 2000, 33.3, false},
    };
    for (const Case& c : cases) {
        DeviationJudge judge(c.threshold);
        EXPECT_EQ(judge.exceeds(c.sample, c.reference), c.exceeds) << c.sample << " / " << c.reference;
        EXPECT_EQ(!judge.band(c.reference).passes(c.sample), c.exceeds) << c.sample << " / " << c.reference;
    }
}

// The block of a coordinate as defined: the first block, counted from 0, with
// start <= coordinate < start + size.
int searchBlock(uint32_t coordinate, uint32_t start, uint32_t division, const uint16_t* sizes)
{
    for (uint32_t b = 0; b < division; ++b) {
        if (start <= coordinate && coordinate < start + sizes[b])
            return static_cast<int>(b);
        start += sizes[b];
    }
    return -1;
}

TEST(BlockIndex, GivesTheBlockTheSearchFinds)
{
    std::mt19937 random(7);
    std::vector<AreaGrid> grids = {test::standardGrid()};
    for (int k = 0; k < 50; ++k)
        grids.push_back(test::randomGrid(random, 3904, 2616));
    // Sizes that fall short of the area leave its last columns and rows in no block.
    AreaGrid shortGrid = test::standardGrid();
    shortGrid.xSize[6] = 500;
    shortGrid.ySize[6] = 300;
    grids.push_back(shortGrid);

    for (const AreaGrid& grid : grids) {
        BlockIndex index(grid);
        for (uint32_t x = 0; x < PIXELS_PER_LINE; ++x) {
            int expected = searchBlock(x, grid.xStart, grid.xDivision, grid.xSize);
            ASSERT_EQ(index.columnBlock(x), expected < 0 ? BlockIndex::NO_BLOCK : expected) << x;
        }
        for (uint32_t y = 0; y < SENSOR_LINES; ++y) {
            int expected = searchBlock(y, grid.yStart, grid.yDivision, grid.ySize);
            ASSERT_EQ(index.rowBlock(y), expected < 0 ? BlockIndex::NO_BLOCK : expected) << y;
        }
        // The runs cover exactly the area's columns that lie in a block, in order.
        std::vector<uint32_t> covered;
        for (const BlockIndex::ColumnRun& run : index.columnRuns()) {
            for (uint32_t x = run.first; x <= run.last; ++x) {
                ASSERT_EQ(index.columnBlock(x), run.block);
                covered.push_back(x);
            }
        }
        std::vector<uint32_t> expected;
        for (uint32_t x = grid.xStart; x <= grid.xEnd; ++x) {
            if (index.columnBlock(x) != BlockIndex::NO_BLOCK)
                expected.push_back(x);
        }
        EXPECT_EQ(covered, expected);
    }
}

TEST(BlockIndex, BlockStartsAddTheSizesBeforeThem)
{
    AreaGrid grid = test::standardGrid();
    BlockIndex index(grid);
    EXPECT_EQ(index.columnBlockStart(0), 2u);
    EXPECT_EQ(index.columnBlockStart(6), 2u + 6 * 557);
    EXPECT_EQ(index.rowBlockStart(3), 1u + 3 * 374);
    EXPECT_EQ(index.rowBlockStart(6), 1u + 3 * 374 + 3 * 373);
}

TEST(PositionSet, FindsWhatWasInserted)
{
    std::vector<uint64_t> words(PositionSet::WORDS);
    PositionSet set(words);
    const uint32_t inserted[] = {0, 1, 63, 64, 3903, 3904, PIXELS_PER_LINE * SENSOR_LINES - 1};
    for (uint32_t position : inserted)
        set.insert(position);
    for (uint32_t position : inserted)
        EXPECT_TRUE(set.contains(position)) << position;
    const uint32_t absent[] = {2, 62, 65, 3905, PIXELS_PER_LINE * SENSOR_LINES, 0xFFFFFFFF};
    for (uint32_t position : absent)
        EXPECT_FALSE(set.contains(position)) << position;
}

// The words are the engine's, reused by every detection: each set starts empty.
TEST(PositionSet, StartsEmptyOnWordsThatHeldAnotherSet)
{
    std::vector<uint64_t> words(PositionSet::WORDS, ~uint64_t{0});
    PositionSet set(words);
    for (uint32_t position : {0u, 4711u, PIXELS_PER_LINE * SENSOR_LINES - 1})
        EXPECT_FALSE(set.contains(position)) << position;
}

TEST(AreaScan, PlanesFollowRowAndColumnParity)
{
    EXPECT_EQ(AreaScan::planeOf(0, 1), 0);
    EXPECT_EQ(AreaScan::planeOf(1, 0), 1);
    EXPECT_EQ(AreaScan::planeOf(0, 0), 2);
    EXPECT_EQ(AreaScan::planeOf(1, 1), 3);
    EXPECT_EQ(AreaScan::planeOf(2615, 3903), 3);
}

TEST(AreaScan, LevelScanVisitsPixelsInRowOrderAndStopsWhenAsked)
{
    std::vector<uint16_t> samples(std::size_t{PIXELS_PER_LINE} * SENSOR_LINES, 5);
    AreaGrid grid = test::standardGrid();
    // Outside the area, on both of its edges, and in a chunk's last column.
    const test::FixedPixel pixels[] = {{1, 5, 900},    {2, 1, 201},      {3899, 1, 300},  {33, 2, 202},
                                       {3900, 2, 999}, {10, 2614, 4095}, {10, 2615, 4095}};
    for (const auto& pixel : pixels)
        samples[pixel.y * PIXELS_PER_LINE + pixel.x] = pixel.value;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    bool completed = AreaScan::scanLevel(samples.data(), grid, 200, [&](const AreaScan::Hit& hit) {
        seen.emplace_back(hit.x, hit.y);
        EXPECT_EQ(hit.reference, 0);
        return true;
    });
    EXPECT_TRUE(completed);
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 1}, {3899, 1}, {33, 2}, {10, 2614}};
    EXPECT_EQ(seen, expected);

    seen.clear();
    completed = AreaScan::scanLevel(samples.data(), grid, 200, [&](const AreaScan::Hit& hit) {
        seen.emplace_back(hit.x, hit.y);
        return seen.size() < 2;
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
} // namespace pixadj
