/*
 * Reads and writes integers byte by byte, so the pointers need no alignment; the caller provides
 * the 2 or 4 bytes.
 */
#pragma once

#include <cstdint>

namespace ovxusb {

// PTP datasets and containers are little-endian whatever the host's order.

inline uint16_t readLe16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline uint32_t readLe32(const uint8_t* bytes)
{
    // Widened before the shift: a high byte moved by 24 would overflow int. Bytes 78 56 34 12 give
    // 0x12345678.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void writeLe16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void writeLe32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace ovxusb
