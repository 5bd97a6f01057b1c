#pragma once

#include <array>
#include <cstdint>

namespace pixadj::reference {

// The unpacking as defined, two rows per pass and a pair of samples per
// three bytes of each row. Only for an even width and height: that is where
// the literal procedure stays inside the picture.
void unpackSamples(const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride, uint16_t* samples);

// The plane averages as defined, pixel by pixel, each plane's sum and count
// kept apart (sums 64-bit); the order even/even, odd/odd, even/odd, odd/even.
std::array<uint16_t, 4> channelAverages(const uint16_t* samples, uint32_t firstColumn, uint32_t columnCount,
                                        uint32_t firstRow, uint32_t rowCount, uint32_t lineWidth);

} // namespace pixadj::reference
