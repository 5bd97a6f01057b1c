/*
 * Builds the big-endian TIFF/DNG shell around a packed CFA picture that already stands in the file
 * buffer. layoutOf builds the directories once with zero offsets to measure them, then places
 * directories, previews and picture one after another. The constructor keeps the total size and
 * the picture's offset, so that a caller can fill in the picture before calling write. write
 * derives the same layout from the same gains, stores the directories with their real offsets and
 * samples both previews out of the picture.
 */
#include "RawTiffWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PackedFrame.h"
#include "SensorGeometry.h"

namespace ovxsim {

namespace {

enum TiffType : uint16_t {
    BYTE = 1,
    ASCII = 2,
    SHORT = 3,
    LONG = 4,
    RATIONAL = 5,
    SRATIONAL = 10
};

constexpr unsigned typeSize(uint16_t type)
{
    switch (type) {
    case SHORT:
        return 2;
    case LONG:
        return 4;
    case RATIONAL:
    case SRATIONAL:
        return 8;
    default:
        return 1;
    }
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v >> 16));
    put16(p + 2, static_cast<uint16_t>(v));
}

// One image file directory: its entries, with the values that do not fit in
// an entry's four bytes laid out after the directory, on word boundaries.
class TiffDirectory {
public:
    void shorts(uint16_t tag, const std::vector<uint16_t>& values)
    {
        std::vector<uint8_t> data(values.size() * 2);
        for (std::size_t i = 0; i < values.size(); ++i)
            put16(&data[2 * i], values[i]);
        add(tag, SHORT, static_cast<uint32_t>(values.size()), std::move(data));
    }

    void longs(uint16_t tag, const std::vector<uint32_t>& values)
    {
        std::vector<uint8_t> data(values.size() * 4);
        for (std::size_t i = 0; i < values.size(); ++i)
            put32(&data[4 * i], values[i]);
        add(tag, LONG, static_cast<uint32_t>(values.size()), std::move(data));
    }

    void bytes(uint16_t tag, const std::vector<uint8_t>& values)
    {
        add(tag, BYTE, static_cast<uint32_t>(values.size()), values);
    }

    void ascii(uint16_t tag, const std::string& text)
    {
        std::vector<uint8_t> data(text.begin(), text.end());
        data.push_back(0);
        const auto count = static_cast<uint32_t>(data.size());
        add(tag, ASCII, count, std::move(data));
    }

    // Rational values as numerator / 10000.
    void rationals(uint16_t tag, uint16_t type, const std::vector<double>& values)
    {
        std::vector<uint8_t> data(values.size() * 8);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Goes through int32_t so that a negative value keeps its two's complement bits:
            // -0.0635 becomes -635 over 10000.
            put32(&data[8 * i], static_cast<uint32_t>(static_cast<int32_t>(std::lround(values[i] * 10000))));
            put32(&data[8 * i + 4], 10000);
        }
        add(tag, type, static_cast<uint32_t>(values.size()), std::move(data));
    }

    // Must add up the same bytes that write lays out, since layoutOf places the next block by it:
    // a 2-byte entry count, 12 bytes an entry, the 4-byte next-directory offset, then each value
    // over four bytes, padded to an even length. A 9-byte text adds 10.
    std::size_t size() const
    {
        std::size_t n = 2 + 12 * entries_.size() + 4;
        for (const Entry& e : entries_)
            if (e.data.size() > 4)
                n += (e.data.size() + 1) & ~std::size_t{1};
        return n;
    }

    void write(uint8_t* file, uint32_t at) const
    {
        std::vector<const Entry*> sorted;
        for (const Entry& e : entries_)
            sorted.push_back(&e);
        // TIFF wants the entries in ascending tag order, while buildDirectories adds 0x010F after
        // rgbImage has added tags up to 0x011C.
        std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->tag < b->tag; });
        put16(file + at, static_cast<uint16_t>(sorted.size()));
        uint8_t* entry = file + at + 2;
        // TIFF offsets count from the start of the file, so the directory's own place is included.
        // With 11 entries at offset 8, the first outside value lands at 8 + 2 + 132 + 4 = 146.
        uint32_t extra = at + 2 + 12 * static_cast<uint32_t>(sorted.size()) + 4;
        put32(entry + 12 * sorted.size(), 0); // no next directory
        for (const Entry* e : sorted) {
            put16(entry, e->tag);
            put16(entry + 2, e->type);
            put32(entry + 4, e->count);
            if (e->data.size() <= 4) {
                std::memcpy(entry + 8, e->data.data(), e->data.size());
            } else {
                put32(entry + 8, extra);
                std::memcpy(file + extra, e->data.data(), e->data.size());
                extra += static_cast<uint32_t>((e->data.size() + 1) & ~std::size_t{1});
            }
            entry += 12;
        }
    }

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> data; // count values of the type, big-endian
    };

    void add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> data)
    {
        data.resize(std::max<std::size_t>(data.size(), std::size_t{count} * typeSize(type)));
        entries_.push_back({tag, type, count, std::move(data)});
    }

    std::vector<Entry> entries_;
};

constexpr uint32_t THUMB_WIDTH = SENSOR_WIDTH / RawTiffWriter::THUMBNAIL_SCALE;
constexpr uint32_t THUMB_HEIGHT = SENSOR_HEIGHT / RawTiffWriter::THUMBNAIL_SCALE;
constexpr uint32_t PREVIEW_WIDTH = SENSOR_WIDTH / RawTiffWriter::PREVIEW_SCALE;
constexpr uint32_t PREVIEW_HEIGHT = SENSOR_HEIGHT / RawTiffWriter::PREVIEW_SCALE;
// Rounds up so that the rows left over get a strip of their own: (2616 + 127) / 128 gives 21, the
// last one holding 56 rows.
constexpr uint32_t STRIPS = (SENSOR_HEIGHT + RawTiffWriter::ROWS_PER_STRIP - 1) / RawTiffWriter::ROWS_PER_STRIP;
constexpr uint32_t CFA_STRIDE = SENSOR_WIDTH * 3 / 2;

// Where everything stands in the file.
struct Layout {
    uint32_t previewIfd = 0;
    uint32_t cfaIfd = 0;
    uint32_t thumbData = 0;
    uint32_t previewData = 0;
    uint32_t cfaData = 0;
    uint32_t end = 0;
};

// Describes an uncompressed RGB picture stored as one strip, so the rows per strip (0x0116) equal
// the height and a single offset and byte count are enough. The thumbnail's count is 244 x 163 x 3
// = 119316.
void rgbImage(TiffDirectory& d, uint32_t width, uint32_t height, uint32_t dataOffset)
{
    d.longs(0x00FE, {1}); // NewSubFileType: reduced-resolution image
    d.longs(0x0100, {width});
    d.longs(0x0101, {height});
    d.shorts(0x0102, {8, 8, 8});
    d.shorts(0x0103, {1}); // uncompressed
    d.shorts(0x0106, {2}); // RGB
    d.longs(0x0111, {dataOffset});
    d.shorts(0x0115, {3});
    d.longs(0x0116, {height});
    d.longs(0x0117, {width * height * 3});
    d.shorts(0x011C, {1});
}

struct Directories {
    TiffDirectory ifd0;
    TiffDirectory preview;
    TiffDirectory cfa;
};

// Runs once to measure and once with the final offsets. That works because the offsets are stored
// as fixed-size LONG values, which change a directory's content but not its size. An entry whose
// length depended on at would break the layout.
Directories buildDirectories(const std::array<double, 4>& gains, const Layout& at)
{
    Directories d;
    rgbImage(d.ifd0, THUMB_WIDTH, THUMB_HEIGHT, at.thumbData);
    d.ifd0.ascii(0x010F, "OVXIM");
    d.ifd0.ascii(0x0110, "T740 (simulated)");
    d.ifd0.shorts(0x0112, {1});
    d.ifd0.ascii(0x0131, "pixadj ovxsim");
    d.ifd0.longs(0x014A, {at.previewIfd, at.cfaIfd});
    d.ifd0.bytes(0xC612, {1, 4, 0, 0}); // DNGVersion
    d.ifd0.bytes(0xC613, {1, 1, 0, 0}); // DNGBackwardVersion
    d.ifd0.ascii(0xC614, "OVXIM T740 (simulated)");
    d.ifd0.rationals(0xC621, SRATIONAL, {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668});
    // Planes 0 and 3 are the two greens of the G R / B G pattern. Dividing by their mean makes
    // green 1.0, so that mean must not be zero; gains of 1, 0.5, 0.75, 1 give 0.5, 1, 0.75.
    const double green = (gains[0] + gains[3]) / 2;
    d.ifd0.rationals(0xC628, RATIONAL, {gains[1] / green, 1.0, gains[2] / green}); // AsShotNeutral
    d.ifd0.shorts(0xC65A, {21});                                                   // CalibrationIlluminant1: D65

    rgbImage(d.preview, PREVIEW_WIDTH, PREVIEW_HEIGHT, at.previewData);

    std::vector<uint32_t> offsets, counts;
    for (uint32_t s = 0; s < STRIPS; ++s) {
        const uint32_t rows =
            std::min(RawTiffWriter::ROWS_PER_STRIP, SENSOR_HEIGHT - s * RawTiffWriter::ROWS_PER_STRIP);
        offsets.push_back(at.cfaData + s * RawTiffWriter::ROWS_PER_STRIP * CFA_STRIDE);
        counts.push_back(rows * CFA_STRIDE);
    }
    d.cfa.longs(0x00FE, {0}); // the full-resolution picture
    d.cfa.longs(0x0100, {SENSOR_WIDTH});
    d.cfa.longs(0x0101, {SENSOR_HEIGHT});
    d.cfa.shorts(0x0102, {12});
    d.cfa.shorts(0x0103, {1});
    d.cfa.shorts(0x0106, {32803}); // CFA
    d.cfa.longs(0x0111, offsets);
    d.cfa.shorts(0x0115, {1});
    d.cfa.longs(0x0116, {RawTiffWriter::ROWS_PER_STRIP});
    d.cfa.longs(0x0117, counts);
    d.cfa.shorts(0x011C, {1});
    d.cfa.shorts(0x828D, {2, 2});      // CFARepeatPatternDim
    d.cfa.bytes(0x828E, {1, 0, 2, 1}); // CFAPattern: G R / B G
    d.cfa.shorts(0xC61A, {0});         // BlackLevel
    d.cfa.longs(0xC61D, {SENSOR_WHITE});
    return d;
}

uint32_t evenUp(std::size_t n)
{
    return static_cast<uint32_t>((n + 1) & ~std::size_t{1});
}

Layout layoutOf(const std::array<double, 4>& gains)
{
    const Directories sizes = buildDirectories(gains, Layout{});
    Layout at;
    // The 8 is the length of the TIFF header, which IFD0 follows directly. TIFF directories start
    // on even offsets, hence evenUp.
    at.previewIfd = evenUp(8 + sizes.ifd0.size());
    at.cfaIfd = evenUp(at.previewIfd + sizes.preview.size());
    at.thumbData = evenUp(at.cfaIfd + sizes.cfa.size());
    at.previewData = evenUp(at.thumbData + THUMB_WIDTH * THUMB_HEIGHT * 3);
    at.cfaData = (at.previewData + PREVIEW_WIDTH * PREVIEW_HEIGHT * 3 + 15) & ~15u;
    at.end = at.cfaData + static_cast<uint32_t>(PackedFrame::bytesFor(SENSOR_WIDTH, SENSOR_HEIGHT));
    return at;
}

// A display value for a 12-bit level: a square-root curve into 8 bits.
const std::array<uint8_t, 4096>& displayCurve()
{
    // Filled once, on first use. The square root lifts dark levels: 1024, a quarter of the range,
    // becomes 128, and 4095 becomes 255.
    static const std::array<uint8_t, 4096> curve = [] {
        std::array<uint8_t, 4096> c{};
        for (unsigned v = 0; v < c.size(); ++v)
            c[v] = static_cast<uint8_t>(std::lround(255.0 * std::sqrt(v / 4095.0)));
        return c;
    }();
    return curve;
}

// A reduced RGB picture: each pixel from the colour quad at its scaled place.
void writePreview(const PackedFrame& frame, uint32_t scale, uint32_t width, uint32_t height, uint8_t* out)
{
    const auto& curve = displayCurve();
    for (uint32_t py = 0; py < height; ++py) {
        // Clearing the low bit keeps the quad's corner on a green-red row. Scales 16 and 8 give
        // even places anyway; an odd scale would need it.
        const uint32_t y = (py * scale) & ~1u;
        for (uint32_t px = 0; px < width; ++px, out += 3) {
            const uint32_t x = (px * scale) & ~1u;
            // In the G R / B G quad, red stands right of the corner and blue below it; the two
            // greens on the diagonal are averaged.
            out[0] = curve[frame.get(x + 1, y)];
            out[1] = curve[(frame.get(x, y) + frame.get(x + 1, y + 1)) / 2];
            out[2] = curve[frame.get(x, y + 1)];
        }
    }
}

} // namespace

RawTiffWriter::RawTiffWriter(const std::array<double, 4>& gains) : gains_(gains)
{
    const Layout at = layoutOf(gains_);
    fileSize_ = at.end;
    cfaOffset_ = at.cfaData;
}

void RawTiffWriter::write(uint8_t* file) const
{
    const Layout at = layoutOf(gains_);
    const Directories d = buildDirectories(gains_, at);
    file[0] = 'M';
    file[1] = 'M';
    put16(file + 2, 42);
    put32(file + 4, 8);
    d.ifd0.write(file, 8);
    d.preview.write(file, at.previewIfd);
    d.cfa.write(file, at.cfaIfd);
    // The previews read the packed samples straight out of the file, so the picture must be
    // complete by now or they show whatever the buffer held.
    const PackedFrame frame(file + at.cfaData, SENSOR_WIDTH, SENSOR_HEIGHT);
    writePreview(frame, THUMBNAIL_SCALE, THUMB_WIDTH, THUMB_HEIGHT, file + at.thumbData);
    writePreview(frame, PREVIEW_SCALE, PREVIEW_WIDTH, PREVIEW_HEIGHT, file + at.previewData);
}

} // namespace ovxsim
