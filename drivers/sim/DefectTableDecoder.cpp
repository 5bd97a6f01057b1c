/*
 * Turns the raw bytes of a defect table into pixel coordinates. decode finds the four sections
 * through their header pairs; in each, a row marker sets the current row by way of rowOf and the
 * column words after it add pixels on that row. The size is checked before each word is read, so a
 * bad offset or length cuts its own section short and the next one is still tried.
 */
#include "DefectTableDecoder.h"

#include "SensorGeometry.h"

namespace ovxsim {

namespace {

constexpr std::size_t HEADER_BYTES = 24;

uint16_t wordAt(const uint8_t* area, std::size_t offset)
{
    return static_cast<uint16_t>((area[offset] << 8) | area[offset + 1]);
}

} // namespace

int64_t DefectTableDecoder::rowOf(unsigned section, uint32_t line)
{
    const int64_t t = line;
    switch (section) {
    case 0:
        return 2 * t - 86;
    case 1:
        return 2700 - 2 * t;
    case 2:
        return 2 * t - 85;
    default:
        return 2701 - 2 * t;
    }
}

std::vector<ListedPixel> DefectTableDecoder::decode(const uint8_t* area, std::size_t size)
{
    std::vector<ListedPixel> pixels;
    if (area == nullptr || size < HEADER_BYTES)
        return pixels;
    for (unsigned section = 0; section < 4; ++section) {
        const std::size_t start = HEADER_BYTES + 2 * static_cast<std::size_t>(wordAt(area, std::size_t{4} * section));
        const std::size_t words = wordAt(area, std::size_t{4} * section + 2);
        // A column word before the section's first row marker has no row and
        // is passed over, as is every entry whose place is off the picture.
        bool onRow = false;
        uint32_t row = 0;
        for (std::size_t i = 0; i < words; ++i) {
            const std::size_t offset = start + 2 * i;
            if (offset + 2 > size)
                break;
            const uint16_t word = wordAt(area, offset);
            // The end word has bit 0x8000 set too, so it must be tested before the row marker.
            if (word == END_WORD)
                break;
            if (word & 0x8000) {
                const int64_t r = rowOf(section, word & 0x1FFFu);
                onRow = r >= 0 && r < SENSOR_HEIGHT;
                row = onRow ? static_cast<uint32_t>(r) : 0;
                continue;
            }
            const int column = static_cast<int>(word & 0x1FFFu) - COLUMN_OFFSET;
            if (!onRow || column < 0 || column >= static_cast<int>(SENSOR_WIDTH))
                continue;
            pixels.push_back({static_cast<uint32_t>(column), row, (word & 0x4000) != 0, (word & 0x2000) != 0});
        }
    }
    return pixels;
}

} // namespace ovxsim
