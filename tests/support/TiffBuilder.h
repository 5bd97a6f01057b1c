#pragma once

#include <cstdint>
#include <vector>

namespace pixadj::test {

// One IFD entry: tag, type, count and the 32-bit value (or offset) field.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

inline constexpr uint16_t TIFF_SHORT = 3;
inline constexpr uint16_t TIFF_LONG = 4;

// Assembles small big-endian TIFF files piece by piece: the header (IFD0 at
// byte 8) first, then IFDs, u32 arrays and data appended in order, each at
// an even offset. Values can be patched afterwards, so that a test can damage
// any offset or count of an otherwise sound file.
class TiffBuilder {
public:
    TiffBuilder();

    // Appends an IFD (count, entries, next-IFD offset 0); returns its offset.
    uint32_t addIfd(const std::vector<TiffEntry>& entries);
    uint32_t addLongs(const std::vector<uint32_t>& values);
    uint32_t addBytes(const std::vector<uint8_t>& bytes);

    void set16(uint32_t offset, uint16_t value);
    void set32(uint32_t offset, uint32_t value);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Where entry index of the IFD at ifd starts.
    static uint32_t entryOffset(uint32_t ifd, uint32_t index) { return ifd + 2 + 12 * index; }

private:
    void align();
    std::vector<uint8_t> bytes_;
};

// Packs row-major 12-bit samples two per three bytes (b0 b1 b2 hold s0 s1 as
// s0 >> 4, (s0 & 15) << 4 | s1 >> 8, s1 & 255), rows of (3 x width) / 2
// bytes; with an odd width the last sample of a row keeps its high 8 bits
// only, in the row's last byte.
std::vector<uint8_t> packSamples(const std::vector<uint16_t>& samples, uint32_t width, uint32_t height);

// A RAW file laid out as the camera makes it, with the knobs the reader's
// edge cases need.
struct RawFileRecipe {
    uint32_t width = 4;
    uint32_t height = 2;
    std::vector<uint16_t> samples;            // width x height; empty: a fixed pattern
    uint32_t subIfdCount = 2;                 // count of the SubIFDs entry; above 1 an array, the image second
    uint32_t stripCount = 1;                  // above 1 an array of strip offsets, rows split evenly
    std::vector<TiffEntry> extraIfd0Entries;  // placed before the SubIFDs entry
    std::vector<TiffEntry> extraImageEntries; // placed after the image IFD's own entries
};

// The file and where its parts lie, for patching.
struct RawFileParts {
    TiffBuilder builder;
    std::vector<uint16_t> samples; // what the file holds, row-major
    uint32_t subIfdsEntry = 0;     // the SubIFDs entry of IFD0
    uint32_t imageIfd = 0;         // the CFA image's IFD
    uint32_t widthEntry = 0;
    uint32_t heightEntry = 0;
    uint32_t stripEntry = 0;
    uint32_t dataOffset = 0;
};

RawFileParts makeRawFile(const RawFileRecipe& recipe);

} // namespace pixadj::test
