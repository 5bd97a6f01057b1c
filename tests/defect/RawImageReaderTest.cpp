#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KernelPaths.h"
#include "defect/RawImageReader.h"
#include "reference/ReferenceRawReader.h"
#include "sim/SensorModel.h"
#include "support/TiffBuilder.h"

using pixadj::RawImageReader;
using pixadj::RawLayout;
using pixadj::test::makeRawFile;
using pixadj::test::RawFileParts;
using pixadj::test::RawFileRecipe;
using pixadj::test::TIFF_LONG;
using pixadj::test::TiffBuilder;

namespace {

constexpr uint16_t SENTINEL = 0xBEEF;

// Copies of the bytes in blocks of exactly their size, so that the sanitizer
// build catches any read past the bytes received or write past the samples.
struct ExactBuffers {
    ExactBuffers(const std::vector<uint8_t>& bytes, std::size_t count)
        : fileSize(bytes.size())
        , file(new uint8_t[std::max<std::size_t>(bytes.size(), 1)])
        , sampleCount(count)
        , samples(new uint16_t[count])
    {
        std::copy(bytes.begin(), bytes.end(), file.get());
        std::fill_n(samples.get(), sampleCount, SENTINEL);
    }
    std::size_t fileSize;
    std::unique_ptr<uint8_t[]> file;
    std::size_t sampleCount;
    std::unique_ptr<uint16_t[]> samples;
};

// What decoding a file with an odd width gives: the last sample of a row
// keeps only the high 8 bits that its row holds.
std::vector<uint16_t> expectedSamples(const RawFileParts& parts, uint32_t width)
{
    std::vector<uint16_t> expected = parts.samples;
    if (width % 2) {
        for (std::size_t i = width - 1; i < expected.size(); i += width)
            expected[i] &= 0x0FF0;
    }
    return expected;
}

struct DecodeCase {
    std::string name;
    RawFileRecipe recipe;
    std::function<void(RawFileParts&, std::vector<uint8_t>&)> damage; // may patch or cut the bytes
    bool decodes;
    uint32_t width = 0;          // expected layout when it decodes (0: the recipe's)
    std::size_t sampleSlack = 7; // sample buffer elements beyond width x height
    std::size_t sampleCount = 0; // when not 0, the sample buffer's exact size
};

void patch16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t value)
{
    bytes.at(at) = static_cast<uint8_t>(value >> 8);
    bytes.at(at + 1) = static_cast<uint8_t>(value);
}

void patch32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    patch16(bytes, at, static_cast<uint16_t>(value >> 16));
    patch16(bytes, at + 2, static_cast<uint16_t>(value));
}

RawFileRecipe recipe(uint32_t width, uint32_t height, uint32_t subIfdCount = 2, uint32_t stripCount = 1)
{
    RawFileRecipe s;
    s.width = width;
    s.height = height;
    s.subIfdCount = subIfdCount;
    s.stripCount = stripCount;
    return s;
}

std::vector<DecodeCase> decodeCases()
{
    using Bytes = std::vector<uint8_t>;
    auto none = [](RawFileParts&, Bytes&) {};
    auto size = [](const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); };
    return {
        // Where the picture is found.
        {"sub-IFD count 0 gives the offset itself", recipe(4, 2, 0), none, true},
        {"sub-IFD count 1 gives the offset itself", recipe(4, 2, 1), none, true},
        {"sub-IFD count 2 takes the second offset of the array", recipe(4, 2, 2), none, true},
        {"sub-IFD count 3 takes the second offset too", recipe(4, 2, 3), none, true},
        {"strip offsets count 1 gives the offset itself", recipe(6, 4, 2, 1), none, true},
        {"strip offsets count 4 takes the first of the array", recipe(6, 4, 2, 4), none, true},
        {"the last SubIFDs entry counts",
         [] {
             RawFileRecipe s = recipe(4, 2);
             s.extraIfd0Entries = {{0x014A, TIFF_LONG, 1, 8}};
             return s;
         }(),
         none, true},
        {"the last width entry counts",
         [] {
             RawFileRecipe s = recipe(4, 2);
             s.extraImageEntries = {{0x0100, TIFF_LONG, 1, 2}};
             return s;
         }(),
         none, true, 2},
        {"only the low half of the 32-bit width counts", recipe(4, 2),
         [](RawFileParts& p, Bytes& b) { patch32(b, p.widthEntry + 8, 0x00070004); }, true},
        {"a width in the high half alone is missing", recipe(4, 2),
         [](RawFileParts& p, Bytes& b) { patch32(b, p.widthEntry + 8, 0x00040000); }, false},
        {"a width of 3904 reads rows 5856 bytes apart", recipe(3904, 2), none, true},

        // Odd sizes unpack exactly the picture.
        {"odd width", recipe(3, 2), none, true},
        {"odd height", recipe(4, 3), none, true},
        {"odd width and height", recipe(5, 3), none, true},
        {"a single pixel", recipe(1, 1), none, true},
        {"a single odd row", recipe(7, 1), none, true},

        // Structure missing.
        {"IFD0 without entries", recipe(4, 2), [](RawFileParts&, Bytes& b) { patch16(b, 8, 0); }, false},
        {"IFD0 without a SubIFDs entry", recipe(4, 2),
         [](RawFileParts& p, Bytes& b) { patch16(b, p.subIfdsEntry, 0x014B); }, false},
        {"a sub-IFD offset of 0", recipe(4, 2, 1), [](RawFileParts& p, Bytes& b) { patch32(b, p.subIfdsEntry + 8, 0); },
         false},
        {"a sub-IFD without entries", recipe(4, 2), [](RawFileParts& p, Bytes& b) { patch16(b, p.imageIfd, 0); },
         false},
        {"no width", recipe(4, 2), [](RawFileParts& p, Bytes& b) { patch16(b, p.widthEntry, 0x0FFF); }, false},
        {"no height", recipe(4, 2), [](RawFileParts& p, Bytes& b) { patch16(b, p.heightEntry, 0x0FFF); }, false},
        {"no strip offsets", recipe(4, 2), [](RawFileParts& p, Bytes& b) { patch16(b, p.stripEntry, 0x0FFF); }, false},
        {"a width of 0", recipe(4, 2), [](RawFileParts& p, Bytes& b) { patch32(b, p.widthEntry + 8, 0); }, false},
        {"a height of 0", recipe(4, 2), [](RawFileParts& p, Bytes& b) { patch32(b, p.heightEntry + 8, 0); }, false},
        {"a data offset of 0", recipe(4, 2), [](RawFileParts& p, Bytes& b) { patch32(b, p.stripEntry + 8, 0); }, false},

        // Truncated files and offsets past the end.
        {"an empty file", recipe(4, 2), [](RawFileParts&, Bytes& b) { b.clear(); }, false},
        {"a file shorter than the IFD0 count", recipe(4, 2), [](RawFileParts&, Bytes& b) { b.resize(9); }, false},
        {"IFD0 entries beyond the end", recipe(4, 2), [](RawFileParts&, Bytes& b) { patch16(b, 8, 0xFFFF); }, false},
        {"a sub-IFD offset beyond the end", recipe(4, 2, 1),
         [size](RawFileParts& p, Bytes& b) { patch32(b, p.subIfdsEntry + 8, size(b) + 64); }, false},
        {"a sub-IFD offset near 2^32", recipe(4, 2, 1),
         [](RawFileParts& p, Bytes& b) { patch32(b, p.subIfdsEntry + 8, 0xFFFFFFFF); }, false},
        {"a sub-IFD count at the last byte", recipe(4, 2, 1),
         [size](RawFileParts& p, Bytes& b) { patch32(b, p.subIfdsEntry + 8, size(b) - 1); }, false},
        {"sub-IFD entries beyond the end", recipe(4, 2),
         [](RawFileParts& p, Bytes& b) { patch16(b, p.imageIfd, 0xFFFF); }, false},
        {"a SubIFDs array beyond the end", recipe(4, 2),
         [size](RawFileParts& p, Bytes& b) { patch32(b, p.subIfdsEntry + 8, size(b) - 4); }, false},
        {"a SubIFDs array longer than the file", recipe(4, 2),
         [](RawFileParts& p, Bytes& b) { patch32(b, p.subIfdsEntry + 4, 0x40000001); }, false},
        {"a strip offset array beyond the end", recipe(4, 4, 2, 2),
         [size](RawFileParts& p, Bytes& b) { patch32(b, p.stripEntry + 8, size(b) - 2); }, false},
        {"a strip offset array longer than the file", recipe(4, 4, 2, 2),
         [](RawFileParts& p, Bytes& b) { patch32(b, p.stripEntry + 4, 0xFFFFFFFF); }, false},
        {"a data offset beyond the end", recipe(4, 2),
         [size](RawFileParts& p, Bytes& b) { patch32(b, p.stripEntry + 8, size(b) + 1); }, false},
        {"a data offset near 2^32", recipe(4, 2),
         [](RawFileParts& p, Bytes& b) { patch32(b, p.stripEntry + 8, 0xFFFFFFFA); }, false},
        {"the picture one byte short", recipe(4, 2), [](RawFileParts&, Bytes& b) { b.pop_back(); }, false},
        {"a height larger than the data", recipe(4, 2),
         [](RawFileParts& p, Bytes& b) { patch32(b, p.heightEntry + 8, 3); }, false},
        {"an odd picture one byte short", recipe(5, 3), [](RawFileParts&, Bytes& b) { b.pop_back(); }, false},

        // The sample buffer.
        {"a picture exactly filling the samples", recipe(4, 2), none, true, 0, 0, 8},
        {"a picture one sample larger than the samples", recipe(4, 2), none, false, 0, 0, 7},
    };
}

TEST(RawImageReaderDecode, EdgeCasesOfTheStructure)
{
    const RawImageReader reader;
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        RawFileParts parts = makeRawFile(c.recipe);
        std::vector<uint8_t> bytes = parts.builder.bytes();
        c.damage(parts, bytes);
        const std::size_t pixels = std::size_t{c.recipe.width} * c.recipe.height;
        ExactBuffers buffers(bytes, c.sampleCount ? c.sampleCount : pixels + c.sampleSlack);

        RawLayout layout;
        const int result =
            reader.decodeRaw(buffers.file.get(), buffers.fileSize, buffers.samples.get(), buffers.sampleCount, &layout);
        const uint16_t* samples = buffers.samples.get();
        if (!c.decodes) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(std::all_of(samples, samples + buffers.sampleCount, [](uint16_t s) { return s == SENTINEL; }))
                << "samples touched";
            continue;
        }
        ASSERT_EQ(result, 1);
        const uint32_t width = c.width ? c.width : c.recipe.width;
        EXPECT_EQ(layout.width, width);
        EXPECT_EQ(layout.height, c.recipe.height);
        EXPECT_EQ(layout.dataOffset, parts.dataOffset);
        if (width != c.recipe.width)
            continue; // the rows are read with the other width
        const std::vector<uint16_t> expected = expectedSamples(parts, width);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples)) << "samples differ";
        EXPECT_TRUE(std::all_of(samples + pixels, samples + buffers.sampleCount, [](uint16_t s) {
            return s == SENTINEL;
        })) << "wrote beyond the picture";
    }
}

TEST(RawImageReaderDecode, NullLayoutIsAllowed)
{
    RawFileParts parts = makeRawFile(recipe(4, 2));
    ExactBuffers buffers(parts.builder.bytes(), 8);
    EXPECT_EQ(RawImageReader().decodeRaw(buffers.file.get(), buffers.fileSize, buffers.samples.get(), 8), 1);
}

struct ExposureCase {
    std::string name;
    uint32_t width;
    uint32_t height;
    bool damaged; // the SubIFDs entry renamed
    bool decodes;
};

TEST(RawImageReaderDecode, AnExposureMustBeTheSensorsFrame)
{
    const std::vector<ExposureCase> cases = {
        {"3904 x 2616", 3904, 2616, false, true},        {"one row short", 3904, 2615, false, false},
        {"two columns short", 3902, 2616, false, false}, {"a small picture", 4, 2, false, false},
        {"no structure", 3904, 2616, true, false},
    };
    const RawImageReader reader;
    constexpr std::size_t SAMPLE_COUNT = 30639592 / 2;
    for (const ExposureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawFileParts parts = makeRawFile(recipe(c.width, c.height, 2, 8));
        std::vector<uint8_t> bytes = parts.builder.bytes();
        if (c.damaged)
            patch16(bytes, parts.subIfdsEntry, 0x014B);
        ExactBuffers buffers(bytes, SAMPLE_COUNT);
        const uint16_t* samples = buffers.samples.get();
        EXPECT_EQ(reader.decodeExposure(buffers.file.get(), buffers.fileSize, buffers.samples.get(), SAMPLE_COUNT),
                  c.decodes ? 1 : 0);
        if (c.decodes) {
            EXPECT_TRUE(std::equal(parts.samples.begin(), parts.samples.end(), samples));
        } else {
            EXPECT_TRUE(std::all_of(samples, samples + SAMPLE_COUNT, [](uint16_t v) { return v == SENTINEL; }));
        }
    }
}

// The simulated camera's RAW files: its exact frames with fixed defects
// decode to those very samples, the same as the literal unpacking gives.
TEST(RawImageReaderDecode, TheSimulatedCamerasFiles)
{
    std::istringstream scenario("[sensor]\nnoise = 0\nshading = 0.0\ndefects = [\n"
                                "  { x = 0, y = 0, kind = \"fixed\", strength = 4095 },\n"
                                "  { x = 1201, y = 1600, kind = \"fixed\", strength = 291 },\n"
                                "  { x = 1202, y = 1601, kind = \"fixed\", strength = 1110 },\n"
                                "  { x = 3903, y = 2615, kind = \"fixed\", strength = 17 },\n"
                                "]\n");
    const toml::value data = toml::parse(scenario, "scenario.toml");
    std::string error;
    auto sensor = ovxsim::SensorModel::fromToml(&data.at("sensor"), error);
    ASSERT_TRUE(sensor) << error;
    ovxsim::ExposureRequest exposure;
    exposure.shutter = 8000;
    const std::vector<uint8_t> file = sensor->makeRawFile(exposure, std::vector<uint8_t>(65536, 0));

    constexpr uint32_t WIDTH = 3904;
    constexpr uint32_t HEIGHT = 2616;
    ExactBuffers buffers(file, std::size_t{WIDTH} * HEIGHT);
    const RawImageReader reader;
    RawLayout layout;
    ASSERT_EQ(
        reader.decodeRaw(buffers.file.get(), buffers.fileSize, buffers.samples.get(), buffers.sampleCount, &layout), 1);
    EXPECT_EQ(layout.width, WIDTH);
    EXPECT_EQ(layout.height, HEIGHT);
    const uint16_t* samples = buffers.samples.get();
    EXPECT_EQ(samples[0], 4095);
    EXPECT_EQ(samples[1600 * WIDTH + 1201], 291);
    EXPECT_EQ(samples[1601 * WIDTH + 1202], 1110);
    EXPECT_EQ(samples[std::size_t{WIDTH} * HEIGHT - 1], 17);

    std::vector<uint16_t> literal(std::size_t{WIDTH} * HEIGHT);
    pixadj::reference::unpackSamples(file.data() + layout.dataOffset, WIDTH, HEIGHT, WIDTH * 3 / 2, literal.data());
    EXPECT_TRUE(std::equal(literal.begin(), literal.end(), samples));

    ExactBuffers exposureBuffers(file, 30639592 / 2);
    EXPECT_EQ(reader.decodeExposure(exposureBuffers.file.get(), exposureBuffers.fileSize, exposureBuffers.samples.get(),
                                    exposureBuffers.sampleCount),
              1);

    // The Gr level of the centre window, as compensation 1 judges it.
    const std::array<uint16_t, 4> centre = reader.channelAverages(samples, 1802, 300, 1158, 300, WIDTH);
    EXPECT_NEAR(centre[0] / 10.0, 2000, 20);
}

struct UnpackCase {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    std::vector<uint16_t> expected;
};

TEST(RawImageReaderUnpack, SamplesFromThreeBytes)
{
    const std::vector<UnpackCase> cases = {
        {"0x12 0x34 0x56", {0x12, 0x34, 0x56}, 2, 1, 3, {0x123, 0x456}},
        {"full scale", {0xFF, 0xFF, 0xFF}, 2, 1, 3, {4095, 4095}},
        {"zero", {0, 0, 0}, 2, 1, 3, {0, 0}},
        {"nibbles stay apart", {0x00, 0xF0, 0x00, 0x00, 0x0F, 0x00}, 4, 1, 6, {0x00F, 0x000, 0x000, 0xF00}},
        {"two rows", {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}, 2, 2, 3, {0x123, 0x456, 0xABC, 0xDEF}},
        {"rows further apart than their bytes",
         {0x12, 0x34, 0x56, 0x99, 0xAB, 0xCD, 0xEF, 0x99},
         2,
         2,
         4,
         {0x123, 0x456, 0xABC, 0xDEF}},
        {"an odd width takes the high bits of the row's last byte",
         {0x12, 0x34, 0x56, 0x78},
         3,
         1,
         4,
         {0x123, 0x456, 0x780}},
        {"an odd width with room in the row takes both",
         {0x12, 0x34, 0x56, 0x78, 0x9A},
         3,
         1,
         5,
         {0x123, 0x456, 0x789}},
        {"eight bytes at a time and the rest",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67},
         8,
         1,
         12,
         {0x012, 0x345, 0x678, 0x9AB, 0xCDE, 0xF01, 0x234, 0x567}},
    };
    const RawImageReader reader;
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExactBuffers buffers(c.bytes, std::size_t{c.width} * c.height);
        reader.unpackSamples(buffers.file.get(), c.width, c.height, c.stride, buffers.samples.get());
        EXPECT_EQ(std::vector<uint16_t>(buffers.samples.get(), buffers.samples.get() + buffers.sampleCount),
                  c.expected);
    }
}

TEST(RawImageReaderUnpack, SameAsTheDefinedProcedureOnRandomPictures)
{
    for (pixadj::SampleKernels::Path path : pixadj::test::kernelPaths()) {
        SCOPED_TRACE(pixadj::test::kernelPathName(path));
        const pixadj::test::UsingKernelPath using_(path);
        std::mt19937 random(20240611);
        const RawImageReader reader;
        for (int round = 0; round < 200; ++round) {
            const uint32_t width = 2 * (1 + random() % 40) + (round == 0 ? 3902 : 0);
            const uint32_t height = 2 * (1 + random() % 6);
            const uint32_t stride = 3 * width / 2 + (round % 3 == 0 ? random() % 5 : 0);
            std::vector<uint8_t> data(std::size_t{stride} * height);
            for (uint8_t& byte : data)
                byte = static_cast<uint8_t>(random());
            std::vector<uint16_t> fast(std::size_t{width} * height, SENTINEL);
            std::vector<uint16_t> literal(fast.size(), SENTINEL);
            reader.unpackSamples(data.data(), width, height, stride, fast.data());
            pixadj::reference::unpackSamples(data.data(), width, height, stride, literal.data());
            ASSERT_EQ(fast, literal) << width << " x " << height << " stride " << stride;
        }
    }
}

struct AverageCase {
    std::string name;
    std::vector<std::pair<int, uint16_t>> samples; // (element, value) on an 8 x 8 frame of zeros
    uint32_t firstColumn;
    uint32_t columnCount;
    uint32_t firstRow;
    uint32_t rowCount;
    std::array<uint16_t, 4> expected;
};

TEST(RawImageReaderAverages, PlanesOfARectangle)
{
    constexpr uint32_t lineWidth = 8;
    auto at = [](int x, int y) { return y * static_cast<int>(lineWidth) + x; };
    const std::vector<AverageCase> cases = {
        {"2 x 2 at an even corner: even/even, odd/odd, even/odd, odd/even",
         {{at(2, 4), 100}, {at(3, 4), 200}, {at(2, 5), 300}, {at(3, 5), 400}},
         2,
         2,
         4,
         2,
         {1000, 4000, 2000, 3000}},
        {"2 x 2 at an odd corner keeps the planes by parity",
         {{at(3, 5), 100}, {at(4, 5), 200}, {at(3, 6), 300}, {at(4, 6), 400}},
         3,
         2,
         5,
         2,
         {4000, 1000, 3000, 2000}},
        {"1 x 1 on even/even leaves three planes empty", {{at(2, 2), 7}}, 2, 1, 2, 1, {70, 0, 0, 0}},
        {"1 x 1 on even/odd", {{at(3, 2), 7}}, 3, 1, 2, 1, {0, 0, 70, 0}},
        {"1 x 1 on odd/even", {{at(2, 3), 7}}, 2, 1, 3, 1, {0, 0, 0, 70}},
        {"samples 1 and 2 average 1.5", {{at(0, 0), 1}, {at(2, 0), 2}}, 0, 3, 0, 1, {15, 0, 0, 0}},
        {"samples 1, 1 and 2 round 13.33 down",
         {{at(0, 0), 1}, {at(2, 0), 1}, {at(4, 0), 2}},
         0,
         5,
         0,
         1,
         {13, 0, 0, 0}},
        {"half an LSB tenth rounds up",
         {{at(0, 0), 1}, {at(0, 2), 1}, {at(0, 4), 1}, {at(0, 6), 0}},
         0,
         1,
         0,
         8,
         {8, 0, 0, 0}},
        {"a column of odd width covers both parities",
         {{at(1, 1), 9}, {at(2, 1), 5}, {at(3, 1), 9}},
         1,
         3,
         1,
         1,
         {0, 90, 0, 50}},
        {"an empty rectangle", {{at(0, 0), 9}}, 0, 0, 0, 4, {0, 0, 0, 0}},
        {"no rows", {{at(0, 0), 9}}, 0, 4, 0, 0, {0, 0, 0, 0}},
    };
    const RawImageReader reader;
    for (const AverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> frame(std::size_t{lineWidth} * lineWidth, 0);
        for (auto [element, value] : c.samples)
            frame[element] = value;
        EXPECT_EQ(reader.channelAverages(frame.data(), c.firstColumn, c.columnCount, c.firstRow, c.rowCount, lineWidth),
                  c.expected);
    }
}

TEST(RawImageReaderAverages, AFullFrameAtFullScaleDoesNotOverflow)
{
    for (pixadj::SampleKernels::Path path : pixadj::test::kernelPaths()) {
        SCOPED_TRACE(pixadj::test::kernelPathName(path));
        const pixadj::test::UsingKernelPath using_(path);
        // 2,552,064 pixels a plane at 4095 would overflow a 32-bit sum.
        std::vector<uint16_t> frame(std::size_t{3904} * 2616, 4095);
        EXPECT_EQ(RawImageReader().channelAverages(frame.data(), 0, 3904, 0, 2616, 3904),
                  (std::array<uint16_t, 4>{40950, 40950, 40950, 40950}));
    }
}

TEST(RawImageReaderAverages, SameAsTheDefinedProcedureOnRandomRectangles)
{
    for (pixadj::SampleKernels::Path path : pixadj::test::kernelPaths()) {
        SCOPED_TRACE(pixadj::test::kernelPathName(path));
        const pixadj::test::UsingKernelPath using_(path);
        constexpr uint32_t lineWidth = 61;
        constexpr uint32_t lines = 47;
        std::mt19937 random(7);
        std::vector<uint16_t> frame(std::size_t{lineWidth} * lines);
        for (uint16_t& s : frame)
            s = static_cast<uint16_t>(random() % 4096);
        const RawImageReader reader;
        for (int round = 0; round < 2000; ++round) {
            const uint32_t x = random() % lineWidth;
            const uint32_t y = random() % lines;
            const uint32_t w = random() % (lineWidth - x + 1);
            const uint32_t h = random() % (lines - y + 1);
            ASSERT_EQ(reader.channelAverages(frame.data(), x, w, y, h, lineWidth),
                      pixadj::reference::channelAverages(frame.data(), x, w, y, h, lineWidth))
                << x << "," << y << " " << w << " x " << h;
        }
    }
}

} // namespace
