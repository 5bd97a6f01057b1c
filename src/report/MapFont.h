#pragma once

#include <array>
#include <cstdint>

namespace pixadj {

// The defect map's font: 5 x 7 glyphs of the digits, the capital letters and
// the signs the map writes; a small letter is drawn as its capital, any other
// character as '?'.
class MapFont {
public:
    static constexpr int WIDTH = 5;
    static constexpr int HEIGHT = 7;
    // From one character's left edge to the next one's.
    static constexpr int ADVANCE = 6;

    // Seven rows, top down; bit 4 is the leftmost column.
    using Glyph = std::array<uint8_t, HEIGHT>;

    static const Glyph& glyph(char c);
};

} // namespace pixadj
