#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovxsim {

// A pixel the camera's defect table lists, with the sides whose same-colour
// neighbour (two columns away) the table marks unusable.
struct ListedPixel {
    uint32_t x = 0;
    uint32_t y = 0;
    bool leftUnusable = false;  // column word bit 0x4000
    bool rightUnusable = false; // column word bit 0x2000
};

// The camera's own reading of the defect table in memory area 3: a header of
// four (offset, words) pairs in 16-bit words, big-endian, then the four
// sections (CH0 field 1, CH1 field 1, CH0 field 2, CH1 field 2), each a run of
// row markers (0x8000 | readout line), column words (column + 26 with the
// flag bits) and an end word (0xE000). The area's content is untrusted: no
// byte outside it is read, and entries off the picture are dropped.
class DefectTableDecoder {
public:
    static constexpr uint16_t END_WORD = 0xE000;
    static constexpr uint16_t COLUMN_OFFSET = 26;

    // The listed pixels in table order.
    static std::vector<ListedPixel> decode(const uint8_t* area, std::size_t size);

    // The row of readout line t in section k (0..3); may lie off the picture.
    static int64_t rowOf(unsigned section, uint32_t line);
};

} // namespace ovxsim
