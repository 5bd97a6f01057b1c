#include "reference/ReferenceRawReader.h"

#include <cstddef>

#include "platform/DoubleRounding.h"

namespace pixadj::reference {

void unpackSamples(const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride, uint16_t* samples)
{
    for (uint32_t p = 0; p < (height + 1) / 2; ++p) {
        const uint8_t* first = data + 2 * std::size_t{p} * stride;
        const uint8_t* second = first + stride;
        for (uint32_t i = 0; i < width; i += 2) {
            const uint8_t* a = first + std::size_t{i / 2} * 3;
            const uint8_t* b = second + std::size_t{i / 2} * 3;
            uint16_t* top = samples + 2 * std::size_t{p} * width + i;
            uint16_t* bottom = samples + std::size_t{2 * p + 1} * width + i;
            top[0] = static_cast<uint16_t>(a[0] * 16 + (a[1] >> 4));
            top[1] = static_cast<uint16_t>((a[1] & 0x0F) * 256 + a[2]);
            bottom[0] = static_cast<uint16_t>(b[0] * 16 + (b[1] >> 4));
            bottom[1] = static_cast<uint16_t>((b[1] & 0x0F) * 256 + b[2]);
        }
    }
}

std::array<uint16_t, 4> channelAverages(const uint16_t* samples, uint32_t firstColumn, uint32_t columnCount,
                                        uint32_t firstRow, uint32_t rowCount, uint32_t lineWidth)
{
    // Planes indexed as they are returned.
    uint64_t sum[4] = {};
    uint64_t count[4] = {};
    for (uint32_t y = firstRow; y < firstRow + rowCount; ++y) {
        for (uint32_t x = firstColumn; x < firstColumn + columnCount; ++x) {
            int plane = 0;
            if (y % 2 == 0 && x % 2 == 0)
                plane = 0;
            else if (y % 2 == 1 && x % 2 == 1)
                plane = 1;
            else if (y % 2 == 0)
                plane = 2;
            else
                plane = 3;
            sum[plane] += samples[std::size_t{y} * lineWidth + x];
            ++count[plane];
        }
    }
    // The defined arithmetic is in double precision, on every processor.
    const DoubleRounding rounding;
    std::array<uint16_t, 4> levels{};
    for (int plane = 0; plane < 4; ++plane) {
        if (count[plane] == 0)
            continue;
        double average = static_cast<double>(sum[plane]) / static_cast<double>(count[plane]);
        // The defined rounding, half up: the average is never negative.
        levels[plane] = static_cast<uint16_t>(average * 10 + 0.5); // NOLINT(bugprone-incorrect-roundings)
    }
    return levels;
}

} // namespace pixadj::reference
