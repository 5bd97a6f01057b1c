/*
 * Writes big-endian TIFF data into a byte vector and, from a recipe, makes a raw file with a small
 * decoy preview and a 12-bit packed main image. The add methods append a block and return its
 * offset; a value not known yet is written as 0 and patched later with set32. makeRawFile works
 * this way through IFD0, the preview, the main IFD, the offset arrays and the samples. It returns
 * the entries' offsets along with the builder.
 */
#include "support/TiffBuilder.h"

#include <algorithm>

namespace pixadj::test {

namespace {

constexpr uint16_t TAG_NEW_SUBFILE_TYPE = 0x00FE;
constexpr uint16_t TAG_IMAGE_WIDTH = 0x0100;
constexpr uint16_t TAG_IMAGE_LENGTH = 0x0101;
constexpr uint16_t TAG_BITS_PER_SAMPLE = 0x0102;
constexpr uint16_t TAG_STRIP_OFFSETS = 0x0111;
constexpr uint16_t TAG_ROWS_PER_STRIP = 0x0116;
constexpr uint16_t TAG_STRIP_BYTE_COUNTS = 0x0117;
constexpr uint16_t TAG_SUB_IFDS = 0x014A;

// High byte first, as the MM mark requires: 0x0102 becomes 01 02. append32 keeps the same order by
// writing its upper half first.
void append16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void append32(std::vector<uint8_t>& out, uint32_t value)
{
    append16(out, static_cast<uint16_t>(value >> 16));
    append16(out, static_cast<uint16_t>(value));
}

} // namespace

TiffBuilder::TiffBuilder()
{
    // MM marks big-endian data and 42 is TIFF's fixed number. The offset 8 that follows points
    // right behind this header, so IFD0 must be the first block added.
    bytes_ = {'M', 'M', 0, 42};
    append32(bytes_, 8);
}

// TIFF places IFDs on even offsets: at size 13 one zero byte is added, and the next block starts
// at 14.
void TiffBuilder::align()
{
    if (bytes_.size() % 2)
        bytes_.push_back(0);
}

// An IFD is a 2-byte count, 12 bytes for each entry and a 4-byte link, so 3 entries take 42 bytes.
// Entries keep the order given and are not sorted by tag; the zero link ends the chain.
uint32_t TiffBuilder::addIfd(const std::vector<TiffEntry>& entries)
{
    align();
    const auto offset = static_cast<uint32_t>(bytes_.size());
    append16(bytes_, static_cast<uint16_t>(entries.size()));
    for (const TiffEntry& entry : entries) {
        append16(bytes_, entry.tag);
        append16(bytes_, entry.type);
        append32(bytes_, entry.count);
        append32(bytes_, entry.value);
    }
    append32(bytes_, 0);
    return offset;
}

uint32_t TiffBuilder::addLongs(const std::vector<uint32_t>& values)
{
    align();
    const auto offset = static_cast<uint32_t>(bytes_.size());
    for (uint32_t value : values)
        append32(bytes_, value);
    return offset;
}

uint32_t TiffBuilder::addBytes(const std::vector<uint8_t>& bytes)
{
    align();
    const auto offset = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return offset;
}

// Overwrites bytes already there; at() throws std::out_of_range past the end, so a patch cannot
// lengthen the file.
void TiffBuilder::set16(uint32_t offset, uint16_t value)
{
    bytes_.at(offset) = static_cast<uint8_t>(value >> 8);
    bytes_.at(offset + 1) = static_cast<uint8_t>(value);
}

void TiffBuilder::set32(uint32_t offset, uint32_t value)
{
    set16(offset, static_cast<uint16_t>(value >> 16));
    set16(offset + 2, static_cast<uint16_t>(value));
}

std::vector<uint8_t> packSamples(const std::vector<uint16_t>& samples, uint32_t width, uint32_t height)
{
    // Two samples share 3 bytes: width 4 gives 6 bytes a row, and width 5 gives 7 after rounding
    // down.
    const uint32_t stride = 3 * width / 2;
    std::vector<uint8_t> out(std::size_t{stride} * height);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = out.data() + std::size_t{y} * stride;
        const uint16_t* in = samples.data() + std::size_t{y} * width;
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            uint8_t* b = row + std::size_t{x / 2} * 3;
            // The pair 0xABC, 0xDEF is stored as AB CD EF, the middle byte joining the low 4 bits
            // of the first to the high 4 of the second.
            b[0] = static_cast<uint8_t>(in[x] >> 4);
            b[1] = static_cast<uint8_t>((in[x] & 0x0F) << 4 | (in[x + 1] >> 8 & 0x0F));
            b[2] = static_cast<uint8_t>(in[x + 1]);
        }
        // An odd width leaves one byte for the last sample, so its low 4 bits are dropped: 0xABC
        // keeps only AB.
        if (width % 2)
            row[stride - 1] = static_cast<uint8_t>(in[width - 1] >> 4);
    }
    return out;
}

RawFileParts makeRawFile(const RawFileRecipe& recipe)
{
    RawFileParts parts;
    TiffBuilder& b = parts.builder;
    // Samples given by the recipe must number at least width times height, since packSamples reads
    // them without a check.
    parts.samples = recipe.samples;
    if (parts.samples.empty()) {
        parts.samples.resize(std::size_t{recipe.width} * recipe.height);
        // A repeatable pattern that stays within 12 bits: 101, 138, 175 and so on, wrapping at
        // 4096.
        for (std::size_t i = 0; i < parts.samples.size(); ++i)
            parts.samples[i] = static_cast<uint16_t>((i * 37 + 101) % 4096);
    }

    // IFD0: a decoy width (the preview's), then the SubIFDs entry, patched below.
    std::vector<TiffEntry> ifd0 = {{TAG_NEW_SUBFILE_TYPE, TIFF_LONG, 1, 1}, {TAG_IMAGE_WIDTH, TIFF_LONG, 1, 2}};
    ifd0.insert(ifd0.end(), recipe.extraIfd0Entries.begin(), recipe.extraIfd0Entries.end());
    // Placed last, so that its index is size - 1 however many extra entries the recipe brings.
    ifd0.push_back({TAG_SUB_IFDS, TIFF_LONG, recipe.subIfdCount, 0});
    const uint32_t ifd0Offset = b.addIfd(ifd0);
    parts.subIfdsEntry = TiffBuilder::entryOffset(ifd0Offset, static_cast<uint32_t>(ifd0.size() - 1));

    // A preview sub-IFD of its own 2 x 2 picture: what a reader taking the
    // first offset of the SubIFDs array would wrongly decode.
    const uint32_t previewData = b.addBytes(packSamples({1, 2, 3, 4}, 2, 2));
    const uint32_t preview = b.addIfd({{TAG_NEW_SUBFILE_TYPE, TIFF_LONG, 1, 1},
                                       {TAG_IMAGE_WIDTH, TIFF_LONG, 1, 2},
                                       {TAG_IMAGE_LENGTH, TIFF_LONG, 1, 2},
                                       {TAG_STRIP_OFFSETS, TIFF_LONG, 1, previewData}});

    // A strip count of 0 still lays out the data as one strip, which also avoids a division by
    // zero; the entries keep the recipe's count.
    const uint32_t strips = std::max<uint32_t>(recipe.stripCount, 1);
    // Rounded up so that the strips cover every row: 10 rows in 4 strips give 3, 3, 3 and 1.
    const uint32_t rowsPerStrip = (recipe.height + strips - 1) / strips;
    // The code below finds width, height, strip offsets and byte counts by their positions 1, 2, 4
    // and 6, so extra entries go at the end. A SHORT fills the first half of the 4-byte value
    // field, hence 12 shifted by 16, stored as 00 0C 00 00.
    std::vector<TiffEntry> image = {{TAG_NEW_SUBFILE_TYPE, TIFF_LONG, 1, 0},
                                    {TAG_IMAGE_WIDTH, TIFF_LONG, 1, recipe.width},
                                    {TAG_IMAGE_LENGTH, TIFF_LONG, 1, recipe.height},
                                    {TAG_BITS_PER_SAMPLE, TIFF_SHORT, 1, 12u << 16},
                                    {TAG_STRIP_OFFSETS, TIFF_LONG, recipe.stripCount, 0},
                                    {TAG_ROWS_PER_STRIP, TIFF_LONG, 1, rowsPerStrip},
                                    {TAG_STRIP_BYTE_COUNTS, TIFF_LONG, recipe.stripCount, 0}};
    image.insert(image.end(), recipe.extraImageEntries.begin(), recipe.extraImageEntries.end());
    parts.imageIfd = b.addIfd(image);
    parts.widthEntry = TiffBuilder::entryOffset(parts.imageIfd, 1);
    parts.heightEntry = TiffBuilder::entryOffset(parts.imageIfd, 2);
    parts.stripEntry = TiffBuilder::entryOffset(parts.imageIfd, 4);

    if (recipe.subIfdCount > 1) {
        // Several offsets do not fit in the entry, so it points to an array in which slot 1 alone
        // is the main image: a count of 3 gives preview, image, preview. Adding 8 skips the tag,
        // type and count to reach the value.
        std::vector<uint32_t> offsets(recipe.subIfdCount, preview);
        offsets[1] = parts.imageIfd;
        b.set32(parts.subIfdsEntry + 8, b.addLongs(offsets));
    } else {
        // A single offset fits in the value field, so no array is made and the preview is not
        // linked.
        b.set32(parts.subIfdsEntry + 8, parts.imageIfd);
    }

    // Strips laid back to back; the arrays come before the data.
    const uint32_t stride = 3 * recipe.width / 2;
    std::vector<uint32_t> stripOffsets(strips);
    std::vector<uint32_t> stripBytes(strips);
    // Adding the arrays while they are still zero reserves their space; the data's offset is known
    // only once they are in place, and the real values are patched in below.
    const uint32_t offsetArray = recipe.stripCount > 1 ? b.addLongs(stripOffsets) : 0;
    const uint32_t bytesArray = recipe.stripCount > 1 ? b.addLongs(stripBytes) : 0;
    parts.dataOffset = b.addBytes(packSamples(parts.samples, recipe.width, recipe.height));
    for (uint32_t s = 0; s < strips; ++s) {
        // Both limits matter when there are strips to spare: 5 rows in 4 strips give 2 rows per
        // strip, so strip 2 holds 1 row and strip 3 starts at row 5 with none.
        const uint32_t firstRow = std::min(s * rowsPerStrip, recipe.height);
        const uint32_t rows = std::min(rowsPerStrip, recipe.height - firstRow);
        stripOffsets[s] = parts.dataOffset + firstRow * stride;
        stripBytes[s] = rows * stride;
    }
    if (recipe.stripCount > 1) {
        for (uint32_t s = 0; s < strips; ++s) {
            b.set32(offsetArray + 4 * s, stripOffsets[s]);
            b.set32(bytesArray + 4 * s, stripBytes[s]);
        }
        b.set32(parts.stripEntry + 8, offsetArray);
        b.set32(TiffBuilder::entryOffset(parts.imageIfd, 6) + 8, bytesArray);
    } else {
        // One strip's offset and size go straight into their entries, since a single LONG fits
        // there.
        b.set32(parts.stripEntry + 8, stripOffsets[0]);
        b.set32(TiffBuilder::entryOffset(parts.imageIfd, 6) + 8, stripBytes[0]);
    }
    return parts;
}

} // namespace pixadj::test
