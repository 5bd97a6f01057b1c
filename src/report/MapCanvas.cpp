#include "report/MapCanvas.h"

#include <algorithm>

#include "report/MapFont.h"

namespace pixadj {

MapCanvas::MapCanvas(uint32_t width, uint32_t height, Colour background)
    : width_(width), height_(height), pixels_(std::size_t{width} * height * 3)
{
    fill(0, 0, width, height, background);
}

MapCanvas::Colour MapCanvas::at(uint32_t x, uint32_t y) const
{
    const std::size_t at = (std::size_t{y} * width_ + x) * 3;
    return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
}

void MapCanvas::set(int64_t x, int64_t y, Colour colour)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    const std::size_t at = (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 3;
    pixels_[at] = colour.r;
    pixels_[at + 1] = colour.g;
    pixels_[at + 2] = colour.b;
}

void MapCanvas::fill(int64_t x, int64_t y, int64_t width, int64_t height, Colour colour)
{
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + width, width_);
    const int64_t bottom = std::min<int64_t>(y + height, height_);
    for (int64_t row = top; row < bottom; ++row) {
        for (int64_t column = left; column < right; ++column)
            set(column, row, colour);
    }
}

void MapCanvas::frame(int64_t x, int64_t y, int64_t width, int64_t height, Colour colour, int64_t thickness)
{
    fill(x, y, width, thickness, colour);
    fill(x, y + height - thickness, width, thickness, colour);
    fill(x, y, thickness, height, colour);
    fill(x + width - thickness, y, thickness, height, colour);
}

void MapCanvas::horizontal(int64_t x, int64_t y, int64_t length, Colour colour)
{
    fill(x, y, length, 1, colour);
}

void MapCanvas::vertical(int64_t x, int64_t y, int64_t length, Colour colour)
{
    fill(x, y, 1, length, colour);
}

void MapCanvas::cross(int64_t centreX, int64_t centreY, int64_t radius, Colour colour)
{
    for (int64_t d = -radius; d <= radius; ++d) {
        set(centreX + d, centreY + d, colour);
        set(centreX + d, centreY - d, colour);
    }
}

int64_t MapCanvas::text(int64_t x, int64_t y, const std::string& text, Colour colour, int64_t scale)
{
    const int64_t advance = MapFont::ADVANCE * scale;
    // Letters past the right edge are not drawn: a text of any length costs
    // no more than a line of the picture.
    int64_t at = x;
    for (std::size_t i = 0; i < text.size() && at < int64_t{width_}; ++i) {
        const MapFont::Glyph& glyph = MapFont::glyph(text[i]);
        for (int64_t row = 0; row < MapFont::HEIGHT; ++row) {
            for (int64_t column = 0; column < MapFont::WIDTH; ++column) {
                if (glyph[static_cast<std::size_t>(row)] & (0x10 >> column))
                    fill(at + column * scale, y + row * scale, scale, scale, colour);
            }
        }
        at += advance;
    }
    return static_cast<int64_t>(text.size()) * advance;
}

} // namespace pixadj
