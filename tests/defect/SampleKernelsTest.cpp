#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "KernelPaths.h"
#include "defect/SampleKernels.h"

namespace pixadj {
namespace {

// Rows mostly inside their bands, with samples outside them (12-bit and
// beyond, up to 65535) here and there; bands of every kind: wide, narrow,
// empty, open at either end, above the 12 bits.
TEST(SampleKernels, SkipPassingNeverSkipsAFailingSample)
{
    for (SampleKernels::Path path : test::kernelPaths()) {
        SCOPED_TRACE(test::kernelPathName(path));
        const test::UsingKernelPath using_(path);
        std::mt19937 random(27);
        const uint16_t outside[] = {0, 1, 4095, 4096, 8191, 32767, 32768, 65535};
        uint32_t flagged = 0;
        for (int round = 0; round < 4000; ++round) {
            PassBand bands[2];
            for (PassBand& band : bands) {
                switch (random() % 6) {
                case 0:
                    band = {1, 0};
                    break; // empty
                case 1:
                    band = {0, static_cast<uint16_t>(random() % 4096)};
                    break;
                case 2:
                    band = {static_cast<uint16_t>(random() % 4096), 4095};
                    break;
                case 3:
                    band = {0, 65535};
                    break;
                default: {
                    const auto centre = static_cast<uint16_t>(100 + random() % 3900);
                    const auto half = static_cast<uint16_t>(random() % 100);
                    band = {static_cast<uint16_t>(std::max(0, centre - half)),
                            static_cast<uint16_t>(std::min(4095, centre + half))};
                }
                }
            }
            const uint32_t length = random() % 400;
            std::vector<uint16_t> row(length + 1);
            for (uint32_t k = 0; k < length; ++k) {
                const PassBand& band = bands[k & 1];
                if (band.lowest <= band.highest && random() % 50 != 0)
                    row[k] = static_cast<uint16_t>(band.lowest + random() % (band.highest - band.lowest + 1u));
                else
                    row[k] = outside[random() % std::size(outside)];
            }
            // x of the bands' first parity.
            const uint32_t x = length == 0 ? 0 : 2 * (random() % (length / 2 + 1));
            const uint32_t end = x + random() % (length - x + 1);
            const uint32_t stop = SampleKernels::skipPassing(row.data(), x, end, bands);
            ASSERT_GE(stop, x);
            ASSERT_LE(stop, end);
            for (uint32_t k = x; k < stop; ++k)
                ASSERT_TRUE(bands[(k - x) & 1].passes(row[k])) << "column " << k << " skipped, up to " << stop;
            // The scan goes on at a column of x's parity, or at the last one.
            if (stop < end) {
                EXPECT_TRUE((stop - x) % 2 == 0 || stop == end - 1) << stop;
                ++flagged;
            }
        }
        EXPECT_GT(flagged, 1000u);
    }
}

TEST(SampleKernels, SumRowsAddsEvenAndOddSamples)
{
    struct Shape {
        uint32_t rows;
        uint32_t columns;
        uint32_t stride;
    };
    // Rows shorter than a vector, rests of every length after the vector
    // steps (odd ones with a last sample alone), and enough rows of long
    // ones that lanes must be emptied on the way.
    const Shape shapes[] = {{1, 0, 4},      {3, 1, 4},       {3, 2, 4},      {2, 3, 9},
                            {2, 5, 9},      {7, 7, 8},       {7, 8, 8},      {5, 17, 40},
                            {5, 34, 40},    {3, 38, 40},     {9, 129, 130},  {4, 390, 3904},
                            {4, 557, 3904}, {2, 3904, 3904}, {5000, 16, 16}, {300, 4000, 4000}};
    const uint16_t tops[] = {4095, 65535};
    for (SampleKernels::Path path : test::kernelPaths()) {
        SCOPED_TRACE(test::kernelPathName(path));
        const test::UsingKernelPath using_(path);
        std::mt19937 random(5);
        for (const Shape& shape : shapes) {
            for (uint16_t top : tops) {
                SCOPED_TRACE(testing::Message()
                             << shape.rows << " rows of " << shape.columns << " samples, top " << top);
                std::vector<uint16_t> samples(std::size_t{shape.rows} * shape.stride + 1);
                for (uint16_t& sample : samples)
                    sample = random() % 8 == 0 ? top : static_cast<uint16_t>(random() % (top + 1u));
                uint64_t expected[2] = {};
                for (uint32_t r = 0; r < shape.rows; ++r) {
                    for (uint32_t k = 0; k < shape.columns; ++k)
                        expected[k & 1] += samples[std::size_t{r} * shape.stride + k];
                }
                uint64_t sums[2] = {3, 5};
                SampleKernels::sumRows(samples.data(), shape.stride, shape.rows, shape.columns, sums);
                EXPECT_EQ(sums[0], expected[0] + 3);
                EXPECT_EQ(sums[1], expected[1] + 5);
            }
        }
    }
}

// A form the processor lacks gives way to the best one below it.
TEST(SampleKernels, AFormOnlyWhereTheProcessorHasIt)
{
    using Path = SampleKernels::Path;
    const Path mmxOrPlain = SampleKernels::haveMmx() ? Path::Mmx : Path::Plain;
    const struct {
        Path asked;
        Path used;
    } cases[] = {
        {Path::Sse2, SampleKernels::haveSse2() ? Path::Sse2 : mmxOrPlain},
        {Path::Mmx, mmxOrPlain},
        {Path::Plain, Path::Plain},
    };
    const Path before = SampleKernels::path();
    for (const auto& c : cases) {
        (void)SampleKernels::usePath(c.asked);
        EXPECT_EQ(SampleKernels::path(), c.used) << test::kernelPathName(c.asked);
    }
    (void)SampleKernels::usePath(before);
}

} // namespace
} // namespace pixadj
