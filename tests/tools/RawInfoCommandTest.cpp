#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/CommandCapture.h"
#include "support/TiffBuilder.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

// A picture whose four planes each hold one level: (0,0) 2000, (1,1) 2020,
// even row odd column 1880, odd row even column 1940.
std::vector<uint16_t> planeLevels(uint32_t width, uint32_t height)
{
    const uint16_t level[2][2] = {{2000, 1880}, {1940, 2020}};
    std::vector<uint16_t> samples(std::size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            samples[std::size_t{y} * width + x] = level[y % 2][x % 2];
    return samples;
}

void writeRaw(const test::WorkDir& dir, const std::string& name, uint32_t width, uint32_t height, bool damaged = false)
{
    test::RawFileRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.samples = planeLevels(width, height);
    test::RawFileParts parts = test::makeRawFile(recipe);
    if (damaged)
        parts.builder.set16(parts.subIfdsEntry, 0x014B);
    const std::vector<uint8_t>& bytes = parts.builder.bytes();
    dir.write(name, std::string(bytes.begin(), bytes.end()));
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct InfoCase {
    std::string name;
    std::vector<std::string> arguments; // after "raw-info"
    int exitStatus;
    std::string out; // a prefix for usage texts
    std::string err;
};

const std::string REFUSED = "no picture found: IFD0, its SubIFDs entry or the sub-IFD's width, height or strip "
                            "offsets are missing or lie outside the file, or the picture exceeds the sample buffer";

const std::vector<InfoCase> INFO_CASES = {
    {"the sensor's frame",
     {"frame.dng"},
     0,
     "frame.dng: 3904 x 2616 samples from byte 208\n"
     "Gr level (centre window): 2000 [LSB]\n"
     "plane averages x 10 (even/even, odd/odd, even/odd, odd/even): 20000 20200 18800 19400\n",
     ""},
    {"the sensor's frame as JSON",
     {"--json", "frame.dng"},
     0,
     "{\"width\": 3904, \"height\": 2616, \"dataOffset\": 208, \"grLevel\": 2000, "
     "\"planeAverages\": [20000, 20200, 18800, 19400]}\n",
     ""},
    {"a small picture",
     {"small.dng"},
     0,
     "small.dng: 4 x 2 samples from byte 208 (not the sensor's 3904 x 2616: a capture refuses it)\n"
     "Gr level (centre window): none, the picture does not cover the window\n"
     "plane averages x 10 (even/even, odd/odd, even/odd, odd/even): 20000 20200 18800 19400\n",
     ""},
    {"a small picture as JSON",
     {"small.dng", "--json"},
     0,
     "{\"width\": 4, \"height\": 2, \"dataOffset\": 208, \"grLevel\": null, "
     "\"planeAverages\": [20000, 20200, 18800, 19400]}\n",
     ""},
    {"no structure", {"broken.dng"}, 1, "", "pixadj raw-info: broken.dng: " + REFUSED + "\n"},
    {"no structure as JSON", {"--json", "broken.dng"}, 1, "{\"error\": \"" + REFUSED + "\"}\n", ""},
    {"longer than a capture receives",
     {"huge.dng"},
     1,
     "",
     "pixadj raw-info: huge.dng: longer than the 25000000 bytes a capture receives\n"},
    {"no such file", {"none.dng"}, 1, "", "pixadj raw-info: none.dng: cannot be read\n"},
    {"no file", {}, 2, "", "usage: pixadj raw-info"},
    {"--pgm without its value", {"small.dng", "--pgm"}, 2, "", "usage: pixadj raw-info"},
    {"help", {"-h"}, 0, "usage: pixadj raw-info", ""},
};

// The sensor's frame, a small picture, one without its structure and a file
// longer than a capture receives, in the working directory.
class RawInfoFiles : public ::testing::TestWithParam<InfoCase> {
protected:
    void SetUp() override
    {
        writeRaw(dir, "frame.dng", 3904, 2616);
        writeRaw(dir, "small.dng", 4, 2);
        writeRaw(dir, "broken.dng", 4, 2, true);
        // NOLINTNEXTLINE(bugprone-string-constructor): a file longer than any capture, on purpose
        dir.write("huge.dng", std::string(25000001, '\0'));
    }

    test::WorkDir dir;
};

TEST_P(RawInfoFiles, StructureLevelsOrTheReason)
{
    const InfoCase& c = GetParam();
    std::vector<std::string> arguments = {"raw-info"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const test::CommandOutput output = test::runCommand(arguments);
    EXPECT_EQ(output.exitStatus, c.exitStatus);
    EXPECT_TRUE(test::printedAsExpected(output.out, c.out));
    EXPECT_TRUE(test::printedAsExpected(output.err, c.err));
}

INSTANTIATE_TEST_SUITE_P(Arguments, RawInfoFiles, ::testing::ValuesIn(INFO_CASES), test::CaseName());

TEST(RawInfoCommand, WritesTheSamplesAsA16BitPgm)
{
    test::WorkDir dir;
    writeRaw(dir, "small.dng", 4, 2);
    const test::CommandOutput output = test::runCommand({"raw-info", "--pgm", "small.pgm", "--json", "small.dng"});
    EXPECT_EQ(output.exitStatus, 0);
    // 2000 = 0x07D0, 1880 = 0x0758, 1940 = 0x0794, 2020 = 0x07E4, big-endian.
    const std::string samples = "\x07\xD0\x07\x58\x07\xD0\x07\x58"
                                "\x07\x94\x07\xE4\x07\x94\x07\xE4";
    EXPECT_EQ(readAll(dir.file("small.pgm")), "P5\n4 2\n4095\n" + samples);

    const test::CommandOutput unwritable = test::runCommand({"raw-info", "--pgm", "no/such/dir/x.pgm", "small.dng"});
    EXPECT_EQ(unwritable.exitStatus, 1);
    // The partial file it tried has a name of its own.
    EXPECT_TRUE(std::regex_match(
        unwritable.err, std::regex(R"(pixadj raw-info: no/such/dir/x\.pgm: cannot be written \(cannot create )"
                                   R"(no/such/dir/x\.pgm\.partial-[0-9a-z]{8}: No such file or directory\)\n)")))
        << unwritable.err;
}

} // namespace
} // namespace pixadj
