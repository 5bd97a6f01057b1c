#pragma once

#include <cstdint>

namespace ovxsim {

// The simulated sensor's picture: 3904 x 2616 samples of 12 bits, GRBG
// colour pattern (even row: G R G R ..., odd row: B G B G ...).
inline constexpr uint32_t SENSOR_WIDTH = 3904;
inline constexpr uint32_t SENSOR_HEIGHT = 2616;
inline constexpr uint16_t SENSOR_WHITE = 4095;

// The plane of a pixel: 0 Gr (even row, even column), 1 R (even row, odd
// column), 2 B (odd row, even column), 3 Gb (odd row, odd column).
inline constexpr unsigned planeOf(uint32_t x, uint32_t y)
{
    return ((y & 1u) << 1) | (x & 1u);
}

} // namespace ovxsim
