/*
 * Builds simulated sensors from scenario text, lets them write RAW files and checks the file
 * structure, levels, defects and corrections. Most tests run one path: sensorOf() makes the model,
 * exposure() the request, makeRawFile() the bytes, and the TIFF helpers or Picture read them back.
 * areaWithTable() encodes defect tables for the camera's decoder, which is also fed hand-made and
 * random bytes. Tests that compare exact samples turn the noise off; the others use fixed settings
 * with tolerances. The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "defect/RawImageReader.h"
#include "sim/DefectCorrection.h"
#include "sim/DefectPlacement.h"
#include "sim/DefectTableDecoder.h"
#include "sim/PackedFrame.h"
#include "sim/SensorGeometry.h"
#include "sim/SensorModel.h"
#include "sim/SensorSettings.h"
#include "sim/SplitMix.h"
#include "support/WorkDir.h"

using namespace ovxsim;

namespace {

// With the default exposure curve and ISO 100, the lit shutter gives level 2000 and the dark one
// level 8. Many expected values below are worked out from these two numbers.
constexpr uint32_t LIT_SHUTTER = 8000;
constexpr uint32_t DARK_SHUTTER = 1000000;
// A zero-filled area decodes to no listed pixels, so frames made with it are uncorrected.
const std::vector<uint8_t> EMPTY_AREA(65536, 0);

toml::value parseToml(const std::string& text)
{
    std::istringstream in(text);
    return toml::parse(in, "scenario.toml");
}

// The sensor of a scenario's [sensor] table; fails the test when refused.
std::unique_ptr<SensorModel> sensorOf(const std::string& sensorTable)
{
    const toml::value data = parseToml("[sensor]\n" + sensorTable);
    std::string error;
    auto sensor = SensorModel::fromToml(&data.at("sensor"), error);
    EXPECT_NE(sensor, nullptr) << error;
    return sensor;
}

// The counterpart of sensorOf(): the test fails if the table is accepted, and the error text is
// handed back for comparison.
std::string refusalOf(const std::string& sensorTable)
{
    const toml::value data = parseToml("[sensor]\n" + sensorTable);
    std::string error;
    auto sensor = SensorModel::fromToml(&data.at("sensor"), error);
    EXPECT_EQ(sensor, nullptr) << sensorTable;
    return error;
}

// The defaults are ISO 100 and frame 0. The frame index matters only with noise, where it selects
// a different pattern.
ExposureRequest exposure(uint32_t shutter, uint16_t iso = 100, uint32_t frameIndex = 0)
{
    ExposureRequest e;
    e.shutter = shutter;
    e.iso = iso;
    e.frameIndex = frameIndex;
    return e;
}

// A few lines of TIFF walking, as the module's reader and DNG readers do.
uint16_t be16(const std::vector<uint8_t>& f, std::size_t at)
{
    // Access is bounds-checked, so a wrong offset in the file throws and fails the test instead of
    // reading stray memory.
    return static_cast<uint16_t>(f.at(at) << 8 | f.at(at + 1));
}
uint32_t be32(const std::vector<uint8_t>& f, std::size_t at)
{
    return uint32_t{be16(f, at)} << 16 | be16(f, at + 2);
}

// One directory entry. The position is kept beside the value because a big-endian SHORT stored
// inline fills the first two bytes of the field: 42 would read as 42 x 65536 in value, but
// correctly at the position.
struct Entry {
    uint16_t type;
    uint32_t count;
    uint32_t value; // the value field: the value itself or the offset of the values
    std::size_t at; // where the entry's value field stands
};

// Reads one directory into a map by tag and checks on the way that the tags ascend and that no
// further directory is chained after it.
std::map<uint16_t, Entry> readIfd(const std::vector<uint8_t>& f, uint32_t offset)
{
    std::map<uint16_t, Entry> entries;
    const uint16_t n = be16(f, offset);
    uint16_t previous = 0;
    for (uint16_t i = 0; i < n; ++i) {
        // A 2-byte entry count comes first, then entries of 12 bytes. With the directory at 8, the
        // second entry starts at 8 + 2 + 12 = 22.
        const std::size_t e = offset + 2 + 12 * std::size_t{i};
        const uint16_t tag = be16(f, e);
        EXPECT_GT(tag, previous) << "tags must ascend";
        previous = tag;
        entries[tag] = {be16(f, e + 2), be32(f, e + 4), be32(f, e + 8), e + 8};
    }
    EXPECT_EQ(be32(f, offset + 2 + 12 * std::size_t{n}), 0u) << "one directory per chain";
    return entries;
}

// The values of a SHORT or LONG entry, inline or at its offset.
std::vector<uint32_t> valuesOf(const std::vector<uint8_t>& f, const Entry& e)
{
    // Type 3 is SHORT with two bytes; anything else is taken as LONG, so this must not be used on
    // byte or rational entries. Values of up to four bytes in total stand inline: two SHORTs do,
    // three are at the offset.
    const unsigned size = e.type == 3 ? 2 : 4;
    const std::size_t at = e.count * size <= 4 ? e.at : e.value;
    std::vector<uint32_t> values;
    for (std::size_t i = 0; i < e.count; ++i)
        values.push_back(size == 2 ? be16(f, at + 2 * i) : be32(f, at + 4 * i));
    return values;
}

std::vector<uint8_t> bytesOf(const std::vector<uint8_t>& f, const Entry& e)
{
    // The same inline rule for entries of one byte per value, so four bytes still stand in the
    // entry itself.
    const std::size_t at = e.count <= 4 ? e.at : e.value;
    return {f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + e.count)};
}

// The CFA picture of a RAW file, unpacked by the module's reader.
class Picture {
public:
    // The sample buffer has its full size before decoding because the reader writes into it. The
    // layout is compared with the sensor's size, since at() computes positions from that size.
    explicit Picture(const std::vector<uint8_t>& file) : samples_(std::size_t{SENSOR_WIDTH} * SENSOR_HEIGHT)
    {
        pixadj::RawImageReader reader;
        pixadj::RawLayout layout;
        decoded_ = reader.decodeRaw(file.data(), file.size(), samples_.data(), samples_.size(), &layout) == 1;
        EXPECT_TRUE(decoded_);
        EXPECT_EQ(layout.width, SENSOR_WIDTH);
        EXPECT_EQ(layout.height, SENSOR_HEIGHT);
    }

    // Not bounds-checked; x and y must lie inside the picture.
    uint16_t at(uint32_t x, uint32_t y) const { return samples_[std::size_t{y} * SENSOR_WIDTH + x]; }

    // The plane's mean over the whole picture.
    double planeMean(unsigned plane) const
    {
        // Bit 0 of the plane number is the column parity and bit 1 the row parity, giving Gr 0, R
        // 1, B 2 and Gb 3. Stepping by two from there visits a quarter of the pixels, which is the
        // divisor.
        double sum = 0;
        for (uint32_t y = plane >> 1; y < SENSOR_HEIGHT; y += 2)
            for (uint32_t x = plane & 1u; x < SENSOR_WIDTH; x += 2)
                sum += at(x, y);
        return sum / (SENSOR_WIDTH / 2.0 * SENSOR_HEIGHT / 2.0);
    }

    const std::vector<uint16_t>& samples() const { return samples_; }

private:
    std::vector<uint16_t> samples_;
    bool decoded_ = false;
};

// Area 3 holding a defect table of the given pixels (in any order), each in
// the section of its row with its own row marker: the layout the module
// writes, without its sorting, which the camera does not need.
struct TablePixel {
    // Picture coordinates; areaWithTable() converts them to the table's line and column numbers.
    uint32_t x, y;
    uint16_t flags; // 0x4000 left unusable, 0x2000 right unusable
};

// Encodes pixels as the camera's decoder expects them. Inputs must lie inside the picture, since
// nothing here checks the range.
std::vector<uint8_t> areaWithTable(const std::vector<TablePixel>& pixels)
{
    std::vector<uint16_t> sections[4];
    for (const TablePixel& p : pixels) {
        // The picture is read in two halves that split at row 1308. Row parity and half select the
        // section: row 2003 is odd and in the lower half, so it goes to section 3.
        const bool ch1 = p.y >= 1308;
        const unsigned section = (p.y & 1u) * 2 + (ch1 ? 1 : 0);
        const uint16_t line = static_cast<uint16_t>(ch1 ? 1350 - p.y / 2 : p.y / 2 + 43);
        sections[section].push_back(static_cast<uint16_t>(0x8000 | line));
        // Columns are stored with 26 added. Column 100 with its right neighbour unusable becomes
        // 126 with flag 0x2000, that is 0x207E.
        sections[section].push_back(static_cast<uint16_t>((p.x + 26) | p.flags));
    }
    std::vector<uint8_t> area(65536, 0);
    uint32_t offset = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // The end word belongs to the section and is included in its word count, so a section
        // without pixels still has one word.
        sections[k].push_back(0xE000);
        const auto words = static_cast<uint16_t>(sections[k].size());
        // The section's header pair, big-endian: its offset in words from byte 24, then its word
        // count.
        area[4 * k] = static_cast<uint8_t>(offset >> 8);
        area[4 * k + 1] = static_cast<uint8_t>(offset);
        area[4 * k + 2] = static_cast<uint8_t>(words >> 8);
        area[4 * k + 3] = static_cast<uint8_t>(words);
        for (std::size_t i = 0; i < words; ++i) {
            area[24 + 2 * (offset + i)] = static_cast<uint8_t>(sections[k][i] >> 8);
            area[24 + 2 * (offset + i) + 1] = static_cast<uint8_t>(sections[k][i]);
        }
        // The next section starts at a multiple of four words: after 5 words the offset grows by
        // 8, after 4 words by 4.
        offset += (words + 3u) & ~3u;
    }
    area[16] = area[17] = 0x30;
    return area;
}

// ---------------------------------------------------------------------------
// The RAW file

TEST(SimSensorRawFile, HasTheStructureTheModuleAndDngReadersExpect)
{
    const auto sensor = sensorOf("noise = 0\n");
    const std::vector<uint8_t> f = sensor->makeRawFile(exposure(LIT_SHUTTER), EMPTY_AREA);
    ASSERT_LT(f.size(), 25000000u) << "must fit the module's RAW buffer";

    EXPECT_EQ(f[0], 'M');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(be16(f, 2), 42);
    EXPECT_EQ(be32(f, 4), 8u);

    // The first directory follows the 8-byte TIFF header directly, as the offset checked above
    // says.
    const auto ifd0 = readIfd(f, 8);
    for (uint16_t tag :
         {0x00FE, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0111, 0x0115, 0x0116, 0x0117, 0xC612, 0xC614, 0xC621})
        EXPECT_TRUE(ifd0.count(tag)) << std::hex << tag;
    EXPECT_EQ(valuesOf(f, ifd0.at(0x0106)), std::vector<uint32_t>{2}) << "RGB preview";
    EXPECT_EQ(valuesOf(f, ifd0.at(0x0102)), (std::vector<uint32_t>{8, 8, 8}));
    EXPECT_EQ(bytesOf(f, ifd0.at(0xC612)), (std::vector<uint8_t>{1, 4, 0, 0}));

    ASSERT_TRUE(ifd0.count(0x014A));
    const std::vector<uint32_t> subIfds = valuesOf(f, ifd0.at(0x014A));
    ASSERT_EQ(subIfds.size(), 2u);
    // Order matters here: the first sub-directory must be a reduced image and the second the CFA
    // picture, which the rest of this test reads by index.
    EXPECT_EQ(valuesOf(f, readIfd(f, subIfds[0]).at(0x00FE)), std::vector<uint32_t>{1}) << "the first is a preview";

    const auto cfa = readIfd(f, subIfds[1]);
    // Together these describe a full-resolution, uncompressed, one-sample, 12-bit CFA image with a
    // 2 x 2 pattern and white at 4095. A reader that finds another value would unpack or scale the
    // samples differently.
    const std::vector<std::pair<uint16_t, std::vector<uint32_t>>> expected = {
        {0x00FE, {0}}, {0x0102, {12}},   {0x0103, {1}},    {0x0106, {32803}},
        {0x0115, {1}}, {0x828D, {2, 2}}, {0xC61D, {4095}},
    };
    for (const auto& [tag, values] : expected) {
        ASSERT_TRUE(cfa.count(tag)) << std::hex << tag;
        EXPECT_EQ(valuesOf(f, cfa.at(tag)), values) << std::hex << tag;
    }
    ASSERT_TRUE(cfa.count(0xC61A)) << "BlackLevel";
    EXPECT_EQ(bytesOf(f, cfa.at(0x828E)), (std::vector<uint8_t>{1, 0, 2, 1})) << "G R / B G";
    for (uint16_t tag : {0x0100, 0x0101}) {
        EXPECT_EQ(cfa.at(tag).type, 4) << "dimensions as 32-bit values";
        EXPECT_EQ(cfa.at(tag).count, 1u);
    }
    // In a big-endian 32-bit value the low half is the last two bytes. That is enough for the size
    // because both dimensions are below 65536.
    EXPECT_EQ(be16(f, cfa.at(0x0100).at + 2), SENSOR_WIDTH) << "the low half, where the module reads it";
    EXPECT_EQ(be16(f, cfa.at(0x0101).at + 2), SENSOR_HEIGHT);

    // Several strips laid back to back up to the end of the file.
    const std::vector<uint32_t> offsets = valuesOf(f, cfa.at(0x0111));
    const std::vector<uint32_t> counts = valuesOf(f, cfa.at(0x0117));
    const uint32_t rowsPerStrip = valuesOf(f, cfa.at(0x0116)).at(0);
    ASSERT_GT(offsets.size(), 1u);
    ASSERT_EQ(offsets.size(), counts.size());
    // The division rounds up, because the last strip may hold fewer rows than the others.
    ASSERT_EQ(offsets.size(), (SENSOR_HEIGHT + rowsPerStrip - 1) / rowsPerStrip);
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        EXPECT_EQ(offsets[i + 1], offsets[i] + counts[i]);
        // A row takes 3904 x 12 / 8 = 5856 bytes. The last strip is left out of this loop since it
        // can be shorter; the two checks below cover it.
        EXPECT_EQ(counts[i], rowsPerStrip * 5856u);
    }
    EXPECT_EQ(offsets.back() + counts.back(), f.size());
    EXPECT_EQ(f.size() - offsets.front(), 5856u * SENSOR_HEIGHT);
}

TEST(SimSensorRawFile, SamplesArePackedMostSignificantBitsFirst)
{
    // Fixed defects set samples to known values regardless of light or plane gain, which makes the
    // packed bytes predictable.
    const auto sensor = sensorOf(R"(noise = 0
defects = [ { x = 10, y = 4, kind = "fixed", strength = 0x123 },
            { x = 11, y = 4, kind = "fixed", strength = 0x456 },
            { x = 12, y = 4, kind = "fixed", strength = 4095 },
            { x = 13, y = 4, kind = "fixed", strength = 0 } ]
)");
    const std::vector<uint8_t> f = sensor->makeRawFile(exposure(LIT_SHUTTER), EMPTY_AREA);
    // Follows the first directory to the second sub-directory and takes the offset of its first
    // strip, where row 0 begins.
    const uint32_t data = valuesOf(f, readIfd(f, valuesOf(f, readIfd(f, 8).at(0x014A))[1]).at(0x0111))[0];
    // Row 4 starts 4 x 5856 bytes in, and two samples share 3 bytes, so column 10 is the start of
    // pair 5. Samples 0x123 and 0x456 become 12 34 56, and 0xFFF with 0 becomes FF F0 00.
    const std::size_t at = data + 4 * 5856 + 5 * 3;
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 6),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF, 0xF0, 0x00}));
}

TEST(SimSensorRawFile, PreviewShowsThePicture)
{
    const auto sensor = sensorOf("noise = 0\n");
    const std::vector<uint8_t> lit = sensor->makeRawFile(exposure(LIT_SHUTTER), EMPTY_AREA);
    const std::vector<uint8_t> dark = sensor->makeRawFile(exposure(DARK_SHUTTER), EMPTY_AREA);
    const uint32_t preview = valuesOf(lit, readIfd(lit, 8).at(0x0111))[0];
    // The second byte of an RGB pixel is green. Scaling 2000 of 4095 plainly to 8 bits would give
    // about 125, so this bound also requires the preview to be brightened.
    EXPECT_GT(lit[preview + 1], 150) << "green of a lit frame";
    EXPECT_LT(dark[preview + 1], 30) << "green of a dark frame";
}

// ---------------------------------------------------------------------------
// Levels

TEST(SimSensorLevels, PlaneLevelsFollowShutterIsoAndGains)
{
    struct Case {
        const char* name;
        std::string settings;
        uint32_t shutter;
        uint16_t iso;
        std::array<double, 4> planes; // Gr, R, B, Gb
    };
    // The default gains are visible in the first case: 2000 x 0.94 = 1880 for R, x 0.97 = 1940 for
    // B and x 1.01 = 2020 for Gb. Between two exposure points the level follows the logarithms:
    // 1000 at shutter 1000 and 250 at 4000 give 500 at 2000, where a straight line would give 750.
    // Beyond the last point the same slope continues.
    const std::vector<Case> cases = {
        {"lit, default gains", "", LIT_SHUTTER, 100, {2000, 1880, 1940, 2020}},
        {"dark exposure near black", "", DARK_SHUTTER, 100, {8, 7.52, 7.76, 8.08}},
        {"ISO 200 doubles", "", LIT_SHUTTER, 200, {4000, 3760, 3880, 4040}},
        {"clipped at white", "", LIT_SHUTTER, 400, {4095, 4095, 4095, 4095}},
        {"shutter 0 is the first point, ISO 0 is 100", "", 0, 0, {2000, 1880, 1940, 2020}},
        {"beyond the last point", "exposure = [[1000, 800.0], [2000, 400.0]]\n", 4000, 100, {200, 188, 194, 202}},
        {"between points", "exposure = [[1000, 1000.0], [4000, 250.0]]\n", 2000, 100, {500, 470, 485, 505}},
        {"one point: constant", "exposure = [[5000, 1234.0]]\n", 50, 100, {1234, 1160, 1197, 1246}},
        {"own gains", "gains = { gr = 1.0, r = 0.5, b = 2.0, gb = 1.0 }\n", LIT_SHUTTER, 100, {2000, 1000, 4000, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sensor = sensorOf("noise = 0\n" + c.settings);
        const Picture picture(sensor->makeRawFile(exposure(c.shutter, c.iso), EMPTY_AREA));
        for (unsigned plane = 0; plane < 4; ++plane) {
            // Noise-free and unshaded: every pixel of a plane has the level.
            const uint16_t want = static_cast<uint16_t>(std::min(4095.0, std::floor(c.planes[plane] + 0.5)));
            EXPECT_EQ(picture.at(plane & 1u, plane >> 1), want) << "plane " << plane;
            // The mean over the plane catches pixels elsewhere that differ from the one sampled
            // above.
            EXPECT_DOUBLE_EQ(picture.planeMean(plane), want) << "plane " << plane;
        }
    }
}

TEST(SimSensorLevels, ModuleSeesTheStationWindows)
{
    // The example station: Gr of a lit exposure within 1500..2500 over the
    // centre window, a dark exposure at most 20, no pixel of a clean dark
    // frame above 200, no pixel of a lit frame 12.5 % off its plane.
    const auto sensor = sensorOf("noise = 1.0\nshading = 0.04\n");
    pixadj::RawImageReader reader;
    const Picture lit(sensor->makeRawFile(exposure(LIT_SHUTTER), EMPTY_AREA));
    // The window is 300 x 300 pixels around the picture's centre (1952, 1308), where 1802 and 1158
    // are its left and top edges. The averages come in tenths, hence the divisions by 10.
    const auto litLevels = reader.channelAverages(lit.samples().data(), 1802, 300, 1158, 300, SENSOR_WIDTH);
    EXPECT_NEAR(litLevels[0] / 10.0, 2000, 10);
    const Picture dark(sensor->makeRawFile(exposure(DARK_SHUTTER), EMPTY_AREA));
    const auto darkLevels = reader.channelAverages(dark.samples().data(), 1802, 300, 1158, 300, SENSOR_WIDTH);
    EXPECT_EQ(darkLevels[0] / 10, 8);
    // The highest sample of the whole dark frame, not just the window, must stay far below the
    // limit of 200.
    EXPECT_LT(*std::max_element(dark.samples().begin(), dark.samples().end()), 20);
    for (unsigned plane = 0; plane < 4; ++plane) {
        const double mean = lit.planeMean(plane);
        double worst = 0;
        for (uint32_t y = plane >> 1; y < SENSOR_HEIGHT; y += 2)
            for (uint32_t x = plane & 1u; x < SENSOR_WIDTH; x += 2)
                worst = std::max(worst, std::abs(lit.at(x, y) - mean) / mean);
        EXPECT_LT(worst, 0.05) << "plane " << plane;
    }
}

TEST(SimSensorLevels, NoiseIsBoundedSeededAndNewInEveryFrame)
{
    const auto sensor = sensorOf("noise = 2.0\nseed = 5\n");
    const auto first = sensor->makeRawFile(exposure(LIT_SHUTTER, 100, 0), EMPTY_AREA);
    // A second model built from the same text must give identical bytes, so the noise may depend
    // on seed and frame index but not on earlier calls.
    EXPECT_EQ(first, sensorOf("noise = 2.0\nseed = 5\n")->makeRawFile(exposure(LIT_SHUTTER, 100, 0), EMPTY_AREA))
        << "same seed and frame: same file";
    const auto second = sensor->makeRawFile(exposure(LIT_SHUTTER, 100, 1), EMPTY_AREA);
    EXPECT_NE(first, second) << "each frame has noise of its own";

    const Picture picture(first);
    // The noise grows with the signal. At level 2000 it is 2 x sqrt(1 + 20), about 9.17.
    const double sigma = 2.0 * std::sqrt(1.0 + 2000 / 100.0);
    double sum = 0, squares = 0;
    // The limits start at the opposite ends of the 12-bit range, so the first sample replaces
    // both.
    uint16_t low = 4095, high = 0;
    // Even rows and columns are the Gr plane, whose gain of 1 puts the expected mean at exactly
    // 2000.
    for (uint32_t y = 0; y < SENSOR_HEIGHT; y += 2) {
        for (uint32_t x = 0; x < SENSOR_WIDTH; x += 2) {
            const uint16_t s = picture.at(x, y);
            sum += s;
            squares += (s - 2000.0) * (s - 2000.0);
            low = std::min(low, s);
            high = std::max(high, s);
        }
    }
    const double n = SENSOR_WIDTH / 2.0 * SENSOR_HEIGHT / 2.0;
    // With about 2.55 million samples the mean's own scatter is near 0.006, so 0.1 is a generous
    // tolerance that still shows a biased generator.
    EXPECT_NEAR(sum / n, 2000, 0.1);
    EXPECT_NEAR(std::sqrt(squares / n), sigma, sigma * 0.05);
    // The noise is cut off at 3.5 sigma, about 32 here, and 1 is added for rounding: samples must
    // lie between about 1967 and 2033. Without the cut-off, a few of so many samples would land
    // further out.
    EXPECT_GE(low, 2000 - 3.5 * sigma - 1);
    EXPECT_LE(high, 2000 + 3.5 * sigma + 1);
}

// ---------------------------------------------------------------------------
// Injected defects

TEST(SimSensorDefects, EachKindChangesItsPixels)
{
    // Dark and bright scale the level down or up by the strength, hot adds an amount that grows
    // with the shutter, and fixed replaces the sample. Pair and cluster darken several pixels by
    // the given strength.
    const auto sensor = sensorOf(R"(noise = 0
defects = [
  { x = 100, y = 100, kind = "dark", strength = 0.5 },
  { x = 200, y = 100, kind = "bright", strength = 0.5 },
  { x = 300, y = 100, kind = "hot", strength = 600 },
  { x = 400, y = 100, kind = "fixed", strength = 123 },
  { x = 500, y = 100, kind = "pair", strength = 0.25 },
  { x = 600, y = 100, kind = "cluster", strength = 0.75 },
  { x = 700, y = 100, kind = "dark" },
]
)");
    struct Case {
        uint32_t x, y;
        uint16_t lit, dark; // Gr plane: 2000 lit, 8 dark
    };
    // A pair covers two pixels of one colour, so 500 and 502 change while 501 between them stays
    // at 1880. A cluster covers 3 x 3 pixels, so (602, 102) is its last and (603, 103) is
    // untouched. The default strength of 0.6 gives 2000 x 0.4 = 800 lit and 3.2, rounded to 3,
    // dark.
    const std::vector<Case> cases = {
        {100, 100, 1000, 4},  {200, 100, 3000, 12}, {300, 100, 2005, 608}, // 600 x 8000 / 1000000 = 4.8 on the lit frame
        {400, 100, 123, 123}, {500, 100, 1500, 6},  {502, 100, 1500, 6},   {501, 100, 1880, 8},
        {504, 100, 2000, 8},  {600, 100, 500, 2},   {602, 102, 500, 2},    {603, 103, 2020, 8},
        {604, 100, 2000, 8},  {700, 100, 800, 3}, // strength 0.6 by default
        {99, 100, 1880, 8},   {100, 101, 1940, 8},
    };
    const Picture lit(sensor->makeRawFile(exposure(LIT_SHUTTER), EMPTY_AREA));
    const Picture dark(sensor->makeRawFile(exposure(DARK_SHUTTER), EMPTY_AREA));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << "," << c.y << ") plane " << planeOf(c.x, c.y));
        EXPECT_EQ(lit.at(c.x, c.y), c.lit);
        EXPECT_EQ(dark.at(c.x, c.y), c.dark);
    }
    // The cluster's other pixels (planes with their own gains) are darkened too.
    for (uint32_t y = 100; y < 103; ++y)
        for (uint32_t x = 600; x < 603; ++x)
            EXPECT_LT(lit.at(x, y), 600) << x << "," << y;
}

TEST(SimSensorDefects, RandomPlacesDependOnTheSeedAloneAndKeepClear)
{
    SensorSettings settings;
    settings.seed = 99;
    settings.margin = 20;
    // The listed defect comes first in the result, ahead of the random ones, and the random groups
    // follow in the order given.
    settings.defects = {{2000, 1300, DefectKind::cluster, 0.5}};
    settings.random = {{DefectKind::dark, 300, 0.6},
                       {DefectKind::pair, 100, 0.6},
                       {DefectKind::cluster, 100, 0.6},
                       {DefectKind::hot, 300, 600}};
    std::string error;
    const auto sites = DefectPlacement::place(settings, error);
    ASSERT_TRUE(sites) << error;
    // One listed site plus 300 + 100 + 100 + 300 random ones. A pair or a cluster counts as one
    // site here.
    ASSERT_EQ(sites->size(), 801u);

    SensorSettings noisier = settings;
    noisier.noise = 7;
    // Noise must not draw from the numbers that place defects; otherwise changing it would move
    // them. Site 400, the last of the pairs, stands for the sequence because it comes after 399
    // random placements or listed sites.
    EXPECT_EQ(DefectPlacement::place(noisier, error)->at(400).x, sites->at(400).x);
    SensorSettings reseeded = settings;
    reseeded.seed = 100;
    EXPECT_NE(DefectPlacement::place(reseeded, error)->at(400).x, sites->at(400).x);

    const std::vector<DefectPixel> pixels = DefectPlacement::pixelsOf(*sites);
    // A cluster expands to nine pixels and a pair to two: 9 for the listed cluster, then 300 + 200
    // + 900 + 300.
    ASSERT_EQ(pixels.size(), 9u + 300 + 200 + 900 + 300);
    // Row order with columns ascending inside a row. The neighbour search below relies on it to
    // stop as soon as the rows are more than 8 apart.
    EXPECT_TRUE(std::is_sorted(pixels.begin(), pixels.end(), [](const DefectPixel& a, const DefectPixel& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    }));
    // Starts at 1 because site 0 was listed explicitly and is not bound by the margin.
    for (std::size_t i = 1; i < sites->size(); ++i) {
        const DefectSpec& s = sites->at(i);
        // A site's position is its top left pixel, so the far edge of a pair or cluster has to be
        // checked separately against the margin.
        const uint32_t lastX = s.x + (s.kind == DefectKind::pair || s.kind == DefectKind::cluster ? 2 : 0);
        const uint32_t lastY = s.y + (s.kind == DefectKind::cluster ? 2 : 0);
        EXPECT_GE(s.x, 20u);
        EXPECT_GE(s.y, 20u);
        EXPECT_LT(lastX, SENSOR_WIDTH - 20);
        EXPECT_LT(lastY, SENSOR_HEIGHT - 20);
    }
    // No two pixels of different sites within 8 columns and 8 rows: no
    // accidental pairs or rows of four.
    for (std::size_t a = 0; a < pixels.size(); ++a) {
        for (std::size_t b = a + 1; b < pixels.size() && pixels[b].y <= pixels[a].y + 8; ++b) {
            // The coordinates are unsigned, so the larger is chosen first; a plain difference
            // would wrap around. The row difference needs no such care because the pixels are
            // sorted.
            const uint32_t dx = pixels[a].x > pixels[b].x ? pixels[a].x - pixels[b].x : pixels[b].x - pixels[a].x;
            if (dx > 8)
                continue;
            // Only pixels of one site are this close: a pair's or a cluster's.
            EXPECT_LE(dx, 2u) << pixels[a].x << "," << pixels[a].y << " and " << pixels[b].x << "," << pixels[b].y;
            EXPECT_LE(pixels[b].y - pixels[a].y, 2u);
        }
    }
}

TEST(SimSensorDefects, RandomDefectsWithoutRoomAreRefused)
{
    // The margin leaves 1904 x 616 pixels. A cluster with its clearance takes at least 11 x 11, so
    // fewer than 10,000 fit, and placement must give up with an error naming the entry instead of
    // searching on.
    SensorSettings settings;
    settings.margin = 1000;
    settings.random = {{DefectKind::cluster, 10000, 0.5}};
    std::string error;
    EXPECT_FALSE(DefectPlacement::place(settings, error));
    EXPECT_NE(error.find("sensor.random[0]"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// The camera's reading of its defect table

TEST(SimSensorDefectTable, DecodesSectionsLinesColumnsAndFlags)
{
    // Six pixels over the four sections; section 3 in readout order.
    const std::vector<uint8_t> table = {
        0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x03, 0x00, 0x08, 0x00, 0x03, 0x00, 0x0C, 0x00,
        0x05, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x30, 0x20, 0x7E, 0x40, 0x80,
        0xE0, 0x00, 0x81, 0x5E, 0x00, 0x1F, 0xE0, 0x00, 0x00, 0x00, 0x80, 0x30, 0x2F, 0x55, 0xE0,
        0x00, 0x00, 0x00, 0x81, 0x5D, 0x00, 0x21, 0x81, 0x5E, 0x00, 0x21, 0xE0, 0x00,
    };
    const std::vector<ListedPixel> pixels = DefectTableDecoder::decode(table.data(), table.size());
    struct Want {
        uint32_t x, y;
        bool left, right;
    };
    // The decoder keeps the order of the table, which is why row 2003 comes before row 2001.
    const std::vector<Want> want = {
        {100, 10, false, true},  {102, 10, true, false},  {5, 2000, false, false},
        {3899, 11, false, true}, {7, 2003, false, false}, {7, 2001, false, false},
    };
    ASSERT_EQ(pixels.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(pixels[i].x, want[i].x) << i;
        EXPECT_EQ(pixels[i].y, want[i].y) << i;
        EXPECT_EQ(pixels[i].leftUnusable, want[i].left) << i;
        EXPECT_EQ(pixels[i].rightUnusable, want[i].right) << i;
    }
}

TEST(SimSensorDefectTable, LineEndsOfEachSection)
{
    struct Case {
        uint32_t x, y;
    };
    // The first and last row of each of the four sections, where the line formula changes
    // direction or the parity changes, together with both outer columns.
    const std::vector<Case> cases = {{0, 0},    {3903, 1}, {17, 1306}, {18, 1307},
                                     {5, 1308}, {6, 1309}, {1, 2614},  {2, 2615}};
    std::vector<TablePixel> listed;
    listed.reserve(cases.size());
    for (const Case& c : cases)
        listed.push_back({c.x, c.y, 0});
    std::vector<ListedPixel> pixels = DefectTableDecoder::decode(areaWithTable(listed).data(), 65536);
    ASSERT_EQ(pixels.size(), cases.size());
    // Decoding returns section after section, not row after row. Sorting by row is enough because
    // no two cases share one.
    std::sort(pixels.begin(), pixels.end(), [](auto& a, auto& b) { return a.y < b.y; });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(pixels[i].x, cases[i].x);
        EXPECT_EQ(pixels[i].y, cases[i].y);
    }
}

TEST(SimSensorDefectTable, MalformedTablesAreNeverReadOutsideTheArea)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t pixels;
    };
    // Builds a table from header words and data words. Header words not given stay 0, which makes
    // the remaining sections empty; at most 12 fit in the 24 bytes.
    auto header = [](const std::vector<uint16_t>& pairs, const std::vector<uint16_t>& words) {
        std::vector<uint8_t> b(24, 0);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            b[2 * i] = static_cast<uint8_t>(pairs[i] >> 8);
            b[2 * i + 1] = static_cast<uint8_t>(pairs[i]);
        }
        for (uint16_t w : words) {
            b.push_back(static_cast<uint8_t>(w >> 8));
            b.push_back(static_cast<uint8_t>(w));
        }
        return b;
    };
    const std::vector<Case> cases = {
        {"empty area", {}, 0},
        {"shorter than the header", std::vector<uint8_t>(23, 0xFF), 0},
        {"zero-filled area", std::vector<uint8_t>(65536, 0), 0},
        {"all ones", std::vector<uint8_t>(65536, 0xFF), 0},
        {"word count past the end",
         header({0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0x8030, 0x0080}), 1},
        {"offset past the end", header({0x7FFF, 10}, {0x8030, 0x0080}), 0},
        {"section ends mid-word",
         [&] {
             // Three words are announced but only five bytes follow. The marker and the first
             // column count; the lone last byte must not be completed from beyond the area.
             auto b = header({0, 3}, {0x8030, 0x0080});
             b.push_back(0x00);
             return b;
         }(),
         1},
        {"column before any row marker", header({0, 3}, {0x0080, 0x8030, 0x0081}), 1},
        {"row off the picture", header({0, 4}, {0x9FFF, 0x0080, 0x8000, 0x0080}), 0},
        {"column off the picture", header({0, 4}, {0x8030, 0x1FFF, 0x0019, 0xE000}), 0},
        {"end word stops the section", header({0, 4}, {0x8030, 0xE000, 0x0080, 0x0081}), 0},
    };
    for (const Case& c : cases) {
        // An exact-size copy, so that the sanitizer build catches any stray read.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<std::size_t>(c.bytes.size(), 1)]);
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        const auto pixels = DefectTableDecoder::decode(exact.get(), c.bytes.size());
        EXPECT_EQ(pixels.size(), c.pixels) << c.name;
        // Whatever comes out is later used as a position in the frame, so a pixel outside the
        // picture would be as harmful as a stray read.
        for (const ListedPixel& p : pixels) {
            EXPECT_LT(p.x, SENSOR_WIDTH) << c.name;
            EXPECT_LT(p.y, SENSOR_HEIGHT) << c.name;
        }
    }
}

TEST(SimSensorDefectTable, RandomAreasDecodeInsideThePicture)
{
    // The fixed seed makes all runs use the same 200 areas, so a failure can be repeated.
    SplitMix random(17);
    for (int round = 0; round < 200; ++round) {
        const std::size_t size = random.below(4096);
        std::unique_ptr<uint8_t[]> area(new uint8_t[size + 1]);
        for (std::size_t i = 0; i < size; ++i)
            area[i] = static_cast<uint8_t>(random.next());
        // Small offsets and counts, so that the sections land inside the area.
        for (std::size_t i = 0; i + 1 < std::min<std::size_t>(size, 16); i += 2)
            area[i] = static_cast<uint8_t>(area[i] & 0x03);
        for (const ListedPixel& p : DefectTableDecoder::decode(area.get(), size)) {
            ASSERT_LT(p.x, SENSOR_WIDTH);
            ASSERT_LT(p.y, SENSOR_HEIGHT);
        }
    }
}

// ---------------------------------------------------------------------------
// The camera's correction

TEST(SimSensorCorrection, ListedPixelsTakeTheirSameColourNeighbours)
{
    // A 16 x 8 frame whose pixel (x, y) holds 100 + 10 x + y.
    constexpr uint32_t W = 16, H = 8;
    // The value rises by 10 per column and 1 per row, so the result tells which neighbours were
    // used: for (6, 3), taking only the right gives 183 and only the left 143.
    auto value = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(100 + 10 * x + y); };
    struct Preset {
        uint32_t x, y;
        uint16_t value;
    };
    struct Case {
        const char* name;
        ListedPixel pixel;
        uint16_t want;
        std::vector<Preset> presets;
    };
    // Neighbours are two pixels away, where the same colour repeats. The horizontal pair is
    // preferred, a missing or unusable side leaves the other, and with neither left the pixels
    // above and below are used. Column 14 has its right neighbour at 16, off the frame, so with
    // the left flagged it falls to the vertical pair. The mean of 1000 and 1003 rounds to 1002.
    const std::vector<Case> cases = {
        {"both sides", {6, 3, false, false}, value(6, 3), {}}, // (143 + 183) / 2
        {"left unusable: right only", {6, 3, true, false}, value(8, 3), {}},
        {"right unusable: left only", {6, 3, false, true}, value(4, 3), {}},
        {"both unusable: above and below", {6, 3, true, true}, value(6, 3), {}},
        {"both unusable, top row: below only", {6, 0, true, true}, value(6, 2), {}},
        {"both unusable, bottom row: above only", {6, 7, true, true}, value(6, 5), {}},
        {"left edge of the picture: right only", {1, 4, false, false}, value(3, 4), {}},
        {"right edge of the picture: left only", {15, 4, false, false}, value(13, 4), {}},
        {"right edge, left unusable: above and below", {14, 4, true, false}, value(14, 4), {}},
        {"mean rounded half up", {5, 2, true, true}, 1002, {{5, 0, 1000}, {5, 4, 1003}}},
        {"off the frame: nothing changes", {16, 2, false, false}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(PackedFrame::bytesFor(W, H));
        PackedFrame frame(bytes.data(), W, H);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                frame.set(x, y, value(x, y));
        for (const Preset& p : c.presets)
            frame.set(p.x, p.y, p.value);
        // The copy receives the expected value itself and is then compared byte for byte. Two
        // samples share a byte, so this also shows that writing one leaves its neighbour intact.
        std::vector<uint8_t> before = bytes;
        DefectCorrection::apply({c.pixel}, frame);
        if (c.pixel.x < W) {
            EXPECT_EQ(frame.get(c.pixel.x, c.pixel.y), c.want);
            PackedFrame(before.data(), W, H).set(c.pixel.x, c.pixel.y, c.want);
        }
        EXPECT_EQ(bytes, before) << "no other pixel changes";
    }
}

TEST(SimSensorCorrection, NeighboursAreTakenAsReadOut)
{
    // Two listed pixels next to each other: each uses the other's value as
    // read out, whatever the order of the table.
    constexpr uint32_t W = 12, H = 4;
    for (bool reversed : {false, true}) {
        std::vector<uint8_t> bytes(PackedFrame::bytesFor(W, H));
        PackedFrame frame(bytes.data(), W, H);
        for (uint32_t x = 0; x < W; ++x)
            frame.set(x, 1, 100);
        frame.set(4, 1, 0);
        frame.set(6, 1, 4000);
        std::vector<ListedPixel> listed = {{4, 1, false, false}, {6, 1, false, false}};
        if (reversed)
            std::reverse(listed.begin(), listed.end());
        DefectCorrection::apply(listed, frame);
        // Column 4 takes (100 + 4000) / 2 = 2050 and column 6 takes (0 + 100) / 2 = 50. Had column
        // 6 used the corrected value of column 4, it would be 1075.
        EXPECT_EQ(frame.get(4, 1), 2050);
        EXPECT_EQ(frame.get(6, 1), 50);
    }
}

TEST(SimSensorCorrection, CorrectedFramesPassTheReleaseCheck)
{
    // Defects listed with the flags the placement rules give them: each
    // corrected pixel ends up well within 12.5 % of its plane; a pixel left
    // out of the table stays defective.
    const auto sensor = sensorOf(R"(noise = 1.0
shading = 0.04
defects = [
  { x = 1000, y = 500, kind = "dark" },
  { x = 1500, y = 1001, kind = "pair" },
  { x = 2, y = 700, kind = "dark" },
  { x = 3899, y = 1900, kind = "bright" },
  { x = 600, y = 2000, kind = "dark" }, { x = 602, y = 2000, kind = "dark" }, { x = 604, y = 2000, kind = "dark" },
  { x = 3000, y = 1500, kind = "cluster" },
  { x = 2, y = 1200, kind = "pair" },
  { x = 800, y = 2200, kind = "hot", strength = 900 },
  { x = 2222, y = 333, kind = "dark" },
]
)");
    // A flag marks a side whose neighbour cannot be used. Of the pair at 1500 and 1502 each flags
    // the side of the other. Column 602 has defects on both sides and carries both flags, so it is
    // filled from above and below. The defect at (2222, 333) is left out on purpose.
    std::vector<TablePixel> listed = {
        {1000, 500, 0},       {1500, 1001, 0x2000}, {1502, 1001, 0x4000}, {2, 700, 0x4000},
        {3899, 1900, 0x2000}, {600, 2000, 0x2000},  {602, 2000, 0x6000},  {604, 2000, 0x4000},
        {2, 1200, 0x6000},    {4, 1200, 0x4000},    {800, 2200, 0},
    };
    // In the cluster the outer columns are each other's neighbours and flag the inner side. The
    // middle column's neighbours are 2999 and 3003, both clean, so it needs no flag.
    for (uint32_t y = 1500; y < 1503; ++y) {
        listed.push_back({3000, y, 0x2000});
        listed.push_back({3001, y, 0});
        listed.push_back({3002, y, 0x4000});
    }
    const std::vector<uint8_t> area = areaWithTable(listed);
    for (uint32_t shutter : {LIT_SHUTTER, DARK_SHUTTER}) {
        SCOPED_TRACE(shutter);
        const Picture picture(sensor->makeRawFile(exposure(shutter), area));
        for (const TablePixel& p : listed) {
            // A clean pixel of the same plane eight columns away.
            const int reference = picture.at(p.x < 8 ? p.x + 8 : p.x - 8, p.y);
            const int corrected = picture.at(p.x, p.y);
            // Lit: within 2 % (the check allows 12.5); dark: within the noise.
            const double allowed = shutter == LIT_SHUTTER ? reference * 0.02 : 10;
            EXPECT_LE(std::abs(corrected - reference), allowed) << p.x << "," << p.y;
        }
        if (shutter == LIT_SHUTTER) {
            // A dark defect of default strength leaves about 800 of 2000. This shows that the
            // corrections above come from the table and not from the sensor hiding its defects.
            EXPECT_LT(picture.at(2222, 333), 1000) << "not listed: not corrected";
        }
    }
}

// ---------------------------------------------------------------------------
// Scenario keys

TEST(SimSensorScenario, BadTablesAreRefusedNamingKeyAndLine)
{
    struct Case {
        std::string table;
        std::string error;
    };
    // The line is 2 in nearly all cases because of the header that refusalOf() adds; the exposure
    // case with a leading empty line gives 3. A pair at column 3902 would need column 3904 and a
    // cluster at row 2614 would need row 2616, both one past the picture.
    const std::vector<Case> cases = {
        {"nosie = 1.0\n", "sensor.nosie (line 2): unknown key"},
        {"noise = \"loud\"\n", "sensor.noise (line 2): expected a number"},
        {"noise = 51\n", "sensor.noise (line 2): out of range (0 to 50)"},
        {"shading = -0.1\n", "sensor.shading (line 2): out of range"},
        {"seed = 1.5\n", "sensor.seed (line 2): expected an integer"},
        {"gains = { gr = 1.0, g = 1.0 }\n", "sensor.gains.g (line 2): unknown key"},
        {"gains = { r = 5.0 }\n", "sensor.gains.r (line 2): out of range"},
        {"\nexposure = [[8000, 2000.0], [4000, 8.0]]\n", "sensor.exposure[1] (line 3): shutter values must ascend"},
        {"exposure = []\n", "sensor.exposure (line 2): needs at least one"},
        {"exposure = [[8000]]\n", "sensor.exposure[0] (line 2): expected a [shutter, level] pair"},
        {"exposure = [[0, 10.0]]\n", "sensor.exposure[0][0] (line 2): out of range"},
        {"defects = [ { x = 3904, y = 0, kind = \"dark\" } ]\n", "sensor.defects[0].x (line 2): out of range"},
        {"defects = [ { x = 1, y = 1, kind = \"warm\" } ]\n", "sensor.defects[0].kind (line 2): expected one of"},
        {"defects = [ { x = 1, kind = \"dark\" } ]\n", "sensor.defects[0] (line 2): needs x and y"},
        {"defects = [ { x = 1, y = 1 } ]\n", "sensor.defects[0] (line 2): needs a kind"},
        {"defects = [ { x = 1, y = 1, kind = \"fixed\" } ]\n",
         "sensor.defects[0] (line 2): a fixed defect needs a strength"},
        {"defects = [ { x = 1, y = 1, kind = \"dark\", strength = 1.5 } ]\n",
         "sensor.defects[0].strength (line 2): out of range (0 to 1)"},
        {"defects = [ { x = 3902, y = 1, kind = \"pair\" } ]\n",
         "sensor.defects[0] (line 2): does not fit in the picture"},
        {"defects = [ { x = 1, y = 2614, kind = \"cluster\" } ]\n",
         "sensor.defects[0] (line 2): does not fit in the picture"},
        {"defects = [ { x = 1, y = 1, kind = \"dark\", count = 2 } ]\n",
         "sensor.defects[0].count (line 2): unknown key"},
        {"random = [ { kind = \"hot\" } ]\n", "sensor.random[0] (line 2): needs a count"},
        {"random = [ { kind = \"hot\", count = 10001 } ]\n", "sensor.random[0].count (line 2): out of range"},
        {"random = [ { kind = \"hot\", count = 1, x = 3 } ]\n", "sensor.random[0].x (line 2): unknown key"},
        {"random = { kind = \"hot\" }\n", "sensor.random (line 2): expected an array"},
        {"saveDirectory = \"\"\n", "sensor.saveDirectory (line 2): expected a directory name"},
        {"margin = 2000\n", "sensor.margin (line 2): out of range"},
    };
    for (const Case& c : cases) {
        const std::string error = refusalOf(c.table);
        // Compares the beginning of the message only, so a case may leave out the end, such as the
        // permitted range.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.table << " gave: " << error;
    }
}

// A null table is a valid input that means the default sensor. Its two levels are the ones
// LIT_SHUTTER and DARK_SHUTTER are chosen for.
TEST(SimSensorScenario, NoTableGivesTheDefaults)
{
    std::string error;
    const auto settings = SensorSettings::fromToml(nullptr, error);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->defects.empty());
    EXPECT_TRUE(settings->random.empty());
    EXPECT_DOUBLE_EQ(settings->levelOf(LIT_SHUTTER, 100), 2000);
    EXPECT_NEAR(settings->levelOf(DARK_SHUTTER, 100), 8, 1e-9);
    EXPECT_NE(SensorModel::fromToml(nullptr, error), nullptr);
}

TEST(SimSensorScenario, ExampleDefectScenarioIsAccepted)
{
    const toml::value data = toml::parse(std::string(PIXADJ_SOURCE_DIR) + "/examples/scenarios/defects.toml");
    std::string error;
    const auto settings = SensorSettings::fromToml(&data.at("sensor"), error);
    ASSERT_TRUE(settings) << error;
    // Reading the settings does not yet place the random defects, so the placement is tried as
    // well: it can still fail for lack of room.
    EXPECT_TRUE(DefectPlacement::place(*settings, error)) << error;
}

TEST(SimSensorScenario, SavesEveryRawFileServedWithoutOverwriting)
{
    pixadj::test::WorkDir dir;
    // Prepares a file with a name the sensor would choose itself; it is copied into the save
    // directory below.
    dir.write("raw-0002.dng", "older");
    // A literal string: a Windows path's backslashes are no escapes.
    const auto sensor = sensorOf("noise = 0\nsaveDirectory = '" + dir.file("raw") + "'\n");
    // The directory is created after the sensor but before its first file, so it has to exist only
    // when a file is saved.
    std::filesystem::create_directory(dir.file("raw"));
    std::filesystem::copy_file(dir.file("raw-0002.dng"), dir.file("raw/raw-0002.dng"));
    const auto first = sensor->makeRawFile(exposure(LIT_SHUTTER), EMPTY_AREA);
    const auto second = sensor->makeRawFile(exposure(DARK_SHUTTER), EMPTY_AREA);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    // The first frame takes number 1. Number 2 is occupied and must keep its old content, so the
    // second frame moves on to number 3. The saved bytes must equal the file handed to the caller.
    EXPECT_EQ(read(dir.file("raw/raw-0001.dng")), first);
    EXPECT_EQ(read(dir.file("raw/raw-0002.dng")), std::vector<uint8_t>({'o', 'l', 'd', 'e', 'r'}));
    EXPECT_EQ(read(dir.file("raw/raw-0003.dng")), second);
}

} // namespace
