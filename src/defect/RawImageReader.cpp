#include "defect/RawImageReader.h"

#include <algorithm>

#include "defect/DefectEntry.h"
#include "defect/SampleKernels.h"
#include "platform/DoubleRounding.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pixadj {

namespace {

constexpr uint16_t TAG_IMAGE_WIDTH = 0x0100;
constexpr uint16_t TAG_IMAGE_LENGTH = 0x0101;
constexpr uint16_t TAG_STRIP_OFFSETS = 0x0111;
constexpr uint16_t TAG_SUB_IFDS = 0x014A;

constexpr uint64_t IFD0_OFFSET = 8;
constexpr uint64_t IFD_ENTRY_BYTES = 12;

// Bytes of a packed row: two samples in three bytes.
uint32_t rowBytes(uint32_t width)
{
    return 3 * width / 2;
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The bytes of a RAW file as received; every read is checked against its
// length, in 64 bits so that no offset can wrap.
class FileView {
public:
    FileView(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    const uint8_t* at(uint64_t offset) const { return data_ + offset; }

    // The entries of the IFD at offset: a u16 count, then 12-byte entries.
    // Returns the first entry and sets count, or null when the IFD is empty
    // or does not lie wholly inside the file.
    const uint8_t* ifd(uint64_t offset, uint32_t& count) const
    {
        count = 0;
        if (!holds(offset, 2))
            return nullptr;
        uint32_t entries = be16(at(offset));
        if (entries == 0 || !holds(offset + 2, entries * IFD_ENTRY_BYTES))
            return nullptr;
        count = entries;
        return at(offset + 2);
    }

    // The value an entry stands for when it may hold an array of u32
    // offsets: with a count above 1 the element of that array at index
    // (which must lie in the file with the whole array), else the value
    // itself. False when the array is outside the file or too short.
    bool offsetValue(const uint8_t* entry, uint32_t index, uint32_t& value) const
    {
        uint32_t count = be32(entry + 4);
        uint32_t field = be32(entry + 8);
        if (count <= 1) {
            value = field;
            return true;
        }
        if (index >= count || !holds(field, uint64_t{count} * 4))
            return false;
        value = be32(at(field + uint64_t{index} * 4));
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
};

// Two 12-bit samples from three bytes: b0 b1 b2 -> b0 * 16 + (b1 >> 4),
// (b1 & 0x0F) * 256 + b2.
void unpackPair(const uint8_t* in, uint16_t* out)
{
    out[0] = static_cast<uint16_t>(in[0] << 4 | in[1] >> 4);
    out[1] = static_cast<uint16_t>((in[1] & 0x0F) << 8 | in[2]);
}

#if defined(__x86_64__) || defined(__i386__)
// Eight samples from twelve bytes at a time: each 16-bit lane takes its two
// source bytes (b0 b1 for a first sample, b1 b2 for a second), first samples
// shift right by four, second samples keep their low twelve bits. Reads 16
// bytes per step, so it stops while 16 bytes of the row remain; returns the
// pairs done.
__attribute__((target("ssse3"))) uint32_t unpackPairsSsse3(const uint8_t* in, uint32_t pairs, uint32_t rowBytes,
                                                           uint16_t* out)
{
    const __m128i order = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i firstMask = _mm_setr_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
    const __m128i secondMask = _mm_setr_epi16(0, 0x0FFF, 0, 0x0FFF, 0, 0x0FFF, 0, 0x0FFF);
    auto eight = [&](const uint8_t* from, uint16_t* to) __attribute__((target("ssse3")))
    {
        const __m128i lanes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), order);
        const __m128i first = _mm_and_si128(_mm_srli_epi16(lanes, 4), firstMask);
        const __m128i second = _mm_and_si128(lanes, secondMask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(first, second));
    };
    // Step s does pairs 4s to 4s + 3 and reads bytes 12s to 12s + 15: the
    // steps that end within the pairs and read no byte past the row, in 32
    // bits (a row's bytes fit them).
    const uint32_t steps = rowBytes < 16 || pairs < 4 ? 0 : std::min((rowBytes - 16) / 12, (pairs - 4) / 4) + 1;
    std::size_t step = 0;
    for (; step + 2 <= steps; step += 2) {
        eight(in + 12 * step, out + 8 * step);
        eight(in + 12 * step + 12, out + 8 * step + 8);
    }
    if (step < steps) {
        eight(in + 12 * step, out + 8 * step);
        ++step;
    }
    return 4 * steps;
}

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

// Pairs from words: the four bytes from a pair's first, read big-endian in
// one load, hold the pair in their top 24 bits. Reads one byte past the
// pair, so it stops while the row has fewer than four bytes from the next
// pair on; returns the pairs done.
uint32_t unpackPairsByWords(const uint8_t* in, uint32_t pairs, uint32_t rowBytes, uint16_t* out)
{
    const uint32_t wordPairs = rowBytes < 4 ? 0 : std::min(pairs, (rowBytes - 4) / 3 + 1);
    for (uint32_t pair = 0; pair < wordPairs; ++pair) {
        const uint32_t word = be32(in + std::size_t{pair} * 3);
        out[std::size_t{pair} * 2] = static_cast<uint16_t>(word >> 20);
        out[std::size_t{pair} * 2 + 1] = static_cast<uint16_t>(word >> 8 & 0x0FFF);
    }
    return wordPairs;
}

// One row of pairs, rowBytes the bytes the row holds. The offsets lie inside
// the row, so they fit in 32 bits. The SSSE3 form only on the processor's
// SSE2 path (SampleKernels), which has it; the rest of the row by words,
// its last pair alone.
void unpackPairs(const uint8_t* in, uint32_t pairs, uint32_t rowBytes, uint16_t* out)
{
    uint32_t pair = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (SampleKernels::path() == SampleKernels::Path::Sse2 && haveSsse3())
        pair = unpackPairsSsse3(in, pairs, rowBytes, out);
#endif
    const std::size_t done = std::size_t{pair} * 3;
    if (done < rowBytes)
        pair += unpackPairsByWords(in + done, pairs - pair, rowBytes - static_cast<uint32_t>(done),
                                   out + 2 * std::size_t{pair});
    for (; pair < pairs; ++pair)
        unpackPair(in + static_cast<std::size_t>(pair * 3), out + static_cast<std::size_t>(pair * 2));
}

// Where the picture lies: width, height and data offset of the CFA image,
// and its rows inside the file and its samples inside sampleCount. False
// when the structure is missing or anything of it lies outside.
bool locatePicture(const FileView& view, std::size_t sampleCount, RawLayout& layout)
{
    uint32_t count = 0;
    const uint8_t* entry = view.ifd(IFD0_OFFSET, count);
    // The last SubIFDs entry counts; its sub-IFD is the second of its array.
    const uint8_t* subIfds = nullptr;
    for (uint32_t i = 0; i < count; ++i, entry += IFD_ENTRY_BYTES) {
        if (be16(entry) == TAG_SUB_IFDS)
            subIfds = entry;
    }
    uint32_t subIfdOffset = 0;
    if (!subIfds || !view.offsetValue(subIfds, 1, subIfdOffset) || subIfdOffset == 0)
        return false;

    entry = view.ifd(subIfdOffset, count);
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* strips = nullptr;
    for (uint32_t i = 0; i < count; ++i, entry += IFD_ENTRY_BYTES) {
        // The camera stores its dimensions as 32-bit values; the low half counts.
        switch (be16(entry)) {
        case TAG_IMAGE_WIDTH:
            width = be16(entry + 10);
            break;
        case TAG_IMAGE_LENGTH:
            height = be16(entry + 10);
            break;
        case TAG_STRIP_OFFSETS:
            strips = entry;
            break;
        default:
            break;
        }
    }
    uint32_t dataOffset = 0;
    if (!strips || !view.offsetValue(strips, 0, dataOffset))
        return false;
    if (width == 0 || height == 0 || dataOffset == 0)
        return false;

    // The picture must fit the sample buffer, and its rows the bytes received.
    if (uint64_t{width} * height > sampleCount || !view.holds(dataOffset, uint64_t{rowBytes(width)} * height))
        return false;
    layout = RawLayout{width, height, dataOffset};
    return true;
}

} // namespace

int RawImageReader::decodeRaw(const uint8_t* file, std::size_t fileSize, uint16_t* samples, std::size_t sampleCount,
                              RawLayout* layout) const
{
    const FileView view(file, fileSize);
    RawLayout found;
    if (!locatePicture(view, sampleCount, found))
        return 0;
    unpackSamples(view.at(found.dataOffset), found.width, found.height, rowBytes(found.width), samples);
    if (layout)
        *layout = found;
    return 1;
}

int RawImageReader::decodeExposure(const uint8_t* file, std::size_t fileSize, uint16_t* samples,
                                   std::size_t sampleCount) const
{
    const FileView view(file, fileSize);
    RawLayout found;
    if (!locatePicture(view, sampleCount, found) || found.width != PIXELS_PER_LINE || found.height != SENSOR_LINES)
        return 0;
    unpackSamples(view.at(found.dataOffset), found.width, found.height, rowBytes(found.width), samples);
    return 1;
}

void RawImageReader::unpackSamples(const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride,
                                   uint16_t* samples) const
{
    const uint32_t pairs = width / 2;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = data + std::size_t{y} * stride;
        uint16_t* out = samples + std::size_t{y} * width;
        unpackPairs(in, pairs, stride, out);
        if (width % 2 == 0)
            continue;
        // An odd width leaves the row's last sample alone in its pair: it
        // takes the high eight bits from the row's next byte and the low
        // four from the byte after only when the row still holds it (a row
        // of (3 x width) / 2 bytes does not, so they are 0).
        const uint32_t last = pairs * 3;
        const uint8_t low = last + 1 < stride ? in[last + 1] : 0;
        out[width - 1] = static_cast<uint16_t>(in[last] << 4 | low >> 4);
    }
}

namespace {

// A plane's level: its average times 10, rounded half up, in 16 bits;
// 12-bit samples give at most 40950, larger samples saturate.
uint16_t planeLevel(uint64_t sum, uint64_t pixels)
{
    const double average = static_cast<double>(sum) / static_cast<double>(pixels);
    const double tenths = average * 10.0 + 0.5;
    return tenths >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(tenths);
}

} // namespace

std::array<uint16_t, 4> RawImageReader::channelAverages(const uint16_t* samples, uint32_t firstColumn,
                                                        uint32_t columnCount, uint32_t firstRow, uint32_t rowCount,
                                                        uint32_t lineWidth) const
{
    // sums[row parity][column parity], 64-bit so that a rectangle of any
    // size averages correctly; the rows of each parity are summed in one go.
    uint64_t sums[2][2] = {};
    uint64_t rows[2] = {};
    const unsigned firstParity = firstColumn % 2;
    for (uint32_t k = 0; k < 2 && k < rowCount; ++k) {
        const uint32_t y = firstRow + k;
        const unsigned rowParity = y % 2;
        const uint32_t count = (rowCount - k + 1) / 2;
        rows[rowParity] = count;
        const uint16_t* first = samples + std::size_t{y} * lineWidth + firstColumn;
        const std::size_t stride = 2 * std::size_t{lineWidth};
        // sums of the columns of firstColumn's parity, then of the other.
        uint64_t columns[2] = {};
        SampleKernels::sumRows(first, stride, count, columnCount, columns);
        sums[rowParity][firstParity] += columns[0];
        sums[rowParity][firstParity ^ 1] += columns[1];
    }

    // Columns of each parity in the rectangle.
    const uint64_t firstParityColumns = (uint64_t{columnCount} + 1) / 2;
    uint64_t columns[2] = {};
    columns[firstColumn % 2] = firstParityColumns;
    columns[(firstColumn % 2) ^ 1] = columnCount - firstParityColumns;

    auto level = [&](unsigned rowParity, unsigned columnParity) -> uint16_t {
        const uint64_t pixels = rows[rowParity] * columns[columnParity];
        if (pixels == 0)
            return 0;
        // In double precision on every processor (DoubleRounding).
        return DoubleRounding::run(planeLevel, sums[rowParity][columnParity], pixels);
    };
    return {level(0, 0), level(1, 1), level(0, 1), level(1, 0)};
}

} // namespace pixadj
