#pragma once

#include <cstddef>
#include <cstdint>

namespace ovxsim {

// A picture of 12-bit samples packed as the camera's RAW file holds them: two
// samples in three bytes, most significant bits first (b0 b1 b2 give
// b0 * 16 + (b1 >> 4) and (b1 & 15) * 256 + b2), rows of (3 x width) / 2
// bytes back to back. Borrows the bytes; width must be even.
class PackedFrame {
public:
    PackedFrame(uint8_t* data, uint32_t width, uint32_t height) : data_(data), width_(width), height_(height) {}

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 3 / 2; }
    static std::size_t bytesFor(uint32_t width, uint32_t height)
    {
        return static_cast<std::size_t>(width) * 3 / 2 * height;
    }

    uint16_t get(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = at(x, y);
        return (x & 1u) ? static_cast<uint16_t>(((p[1] & 0x0F) << 8) | p[2])
                        : static_cast<uint16_t>((p[0] << 4) | (p[1] >> 4));
    }

    void set(uint32_t x, uint32_t y, uint16_t value)
    {
        uint8_t* p = at(x, y);
        if (x & 1u) {
            p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
            p[2] = static_cast<uint8_t>(value);
        } else {
            p[0] = static_cast<uint8_t>(value >> 4);
            p[1] = static_cast<uint8_t>(((value & 0x0F) << 4) | (p[1] & 0x0F));
        }
    }

    // Packs width samples (each below 4096) into row y.
    void packRow(uint32_t y, const uint16_t* samples)
    {
        uint8_t* p = data_ + y * stride();
        for (uint32_t x = 0; x < width_; x += 2, p += 3) {
            const uint16_t a = samples[x];
            const uint16_t b = samples[x + 1];
            p[0] = static_cast<uint8_t>(a >> 4);
            p[1] = static_cast<uint8_t>((a << 4) | (b >> 8));
            p[2] = static_cast<uint8_t>(b);
        }
    }

private:
    const uint8_t* at(uint32_t x, uint32_t y) const { return data_ + y * stride() + std::size_t{x / 2} * 3; }
    uint8_t* at(uint32_t x, uint32_t y) { return data_ + y * stride() + std::size_t{x / 2} * 3; }

    uint8_t* data_;
    uint32_t width_;
    uint32_t height_;
};

} // namespace ovxsim
