#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixadj {

// An RGB picture to draw the defect map on, 8 bits a channel, rows top down.
class MapCanvas {
public:
    struct Colour {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        bool operator==(const Colour&) const = default;
    };

    MapCanvas(uint32_t width, uint32_t height, Colour background);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    Colour at(uint32_t x, uint32_t y) const;

    // Drawing clips to the picture; coordinates may lie outside it.
    void set(int64_t x, int64_t y, Colour colour);
    void fill(int64_t x, int64_t y, int64_t width, int64_t height, Colour colour);
    void frame(int64_t x, int64_t y, int64_t width, int64_t height, Colour colour, int64_t thickness = 1);
    void horizontal(int64_t x, int64_t y, int64_t length, Colour colour);
    void vertical(int64_t x, int64_t y, int64_t length, Colour colour);
    // A cross of two diagonals through the square of side 2 * radius + 1.
    void cross(int64_t centreX, int64_t centreY, int64_t radius, Colour colour);
    // Text in the map's 5 x 7 font, each font pixel scale x scale; letters
    // are drawn in upper case. Returns the width drawn.
    int64_t text(int64_t x, int64_t y, const std::string& text, Colour colour, int64_t scale = 1);

private:
    uint32_t width_;
    uint32_t height_;
    std::vector<uint8_t> pixels_;
};

} // namespace pixadj
