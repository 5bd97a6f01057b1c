// An outside reader applies the dcraw export: LibRaw's dcraw_emu, given the
// bad-pixel list of a body's report with -P, changes a RAW file that the
// simulated camera saved during the run at exactly the listed pixels, each
// towards its same-colour neighbours, and leaves every other sample as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "report/view/DefectExport.h"
#include "support/ReportRig.h"

namespace pixadj {
namespace {

const std::string DCRAW_EMU = "/usr/bin/dcraw_emu";

// The defects of examples/scenarios/defects.toml, whose exposures are saved:
// compensation 1 takes them with an empty table in the camera, so the first
// saved file shows every defect uncorrected.
std::string savingScenario()
{
    std::ifstream in(std::string(PIXADJ_SOURCE_DIR) + "/examples/scenarios/defects.toml");
    std::ostringstream text;
    text << in.rdbuf();
    std::string scenario = text.str();
    const std::string section = "[sensor]\n";
    scenario.insert(scenario.find(section) + section.size(), "saveDirectory = \"raw\"\n");
    return scenario;
}

// A binary PPM (P6, 16 bits a sample) as dcraw_emu writes it.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples; // three a pixel

    uint16_t at(uint32_t x, uint32_t y, uint32_t channel) const { return samples[(y * width + x) * 3 + channel]; }
    // The one channel a pixel of the undemosaiced picture carries.
    uint16_t value(uint32_t x, uint32_t y) const { return std::max({at(x, y, 0), at(x, y, 1), at(x, y, 2)}); }
};

Picture readPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    uint32_t maximum = 0;
    Picture picture;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maximum, 65535u);
    std::vector<unsigned char> bytes(std::size_t{picture.width} * picture.height * 6);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(in) << path;
    picture.samples.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < picture.samples.size(); ++i)
        picture.samples[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return picture;
}

// dcraw_emu without demosaicing, in the camera's own colours with unit white
// balance (so that no plane clips), linear 16-bit:
// each pixel keeps the sample of its colour alone.
int develop(const std::string& raw, const std::string& badPixels, const std::string& out)
{
    std::string command = DCRAW_EMU + " -disinterp -o 0 -4 -j -r 1 1 1 1";
    if (!badPixels.empty())
        command += " -P '" + badPixels + "'";
    command += " -Z '" + out + "' '" + raw + "' >/dev/null 2>&1";
    return std::system(command.c_str());
}

TEST(DcrawExportTest, DcrawEmuCorrectsExactlyTheListedPixels)
{
    if (!std::filesystem::exists(DCRAW_EMU))
        GTEST_SKIP() << DCRAW_EMU << " is missing (Debian's libraw-bin, scripts/setup.sh installs it)";
    test::ReportRig rig(savingScenario());
    ASSERT_EQ(rig.run(0), RESULT_OK);
    const std::string raw = rig.sim().dir().file("raw/raw-0001.dng");
    ASSERT_TRUE(std::filesystem::exists(raw));

    const std::string list = rig.sim().dir().file("bad-pixels.txt");
    std::ofstream(list) << DefectExport::write(rig.lastReport(), DefectExport::Format::Dcraw);
    std::set<std::pair<uint32_t, uint32_t>> listed;
    for (const auto& [x, y, flags] : test::reportedDefects(rig.lastReport()))
        listed.insert({x, y});
    ASSERT_GT(listed.size(), 20u);

    const std::string plainFile = rig.sim().dir().file("plain.ppm");
    const std::string fixedFile = rig.sim().dir().file("fixed.ppm");
    ASSERT_EQ(develop(raw, "", plainFile), 0);
    ASSERT_EQ(develop(raw, list, fixedFile), 0);
    const Picture plain = readPpm(plainFile);
    const Picture fixed = readPpm(fixedFile);
    ASSERT_EQ(plain.width, 3904u);
    ASSERT_EQ(plain.height, 2616u);
    ASSERT_EQ(fixed.samples.size(), plain.samples.size());

    std::set<std::pair<uint32_t, uint32_t>> changed;
    for (uint32_t y = 0; y < plain.height; ++y) {
        for (uint32_t x = 0; x < plain.width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                if (plain.at(x, y, c) != fixed.at(x, y, c))
                    changed.insert({x, y});
            }
        }
    }
    EXPECT_EQ(changed, listed);

    // Each corrected value lies nearer the mean of the pixel's same-colour
    // neighbours two columns and two rows away than the defect did.
    for (const auto& [x, y] : listed) {
        if (x < 2 || y < 2 || x + 2 >= plain.width || y + 2 >= plain.height)
            continue;
        const double neighbours =
            (plain.value(x - 2, y) + plain.value(x + 2, y) + plain.value(x, y - 2) + plain.value(x, y + 2)) / 4.0;
        EXPECT_LT(std::abs(fixed.value(x, y) - neighbours), std::abs(plain.value(x, y) - neighbours))
            << "(" << x << ", " << y << ")";
    }
}

} // namespace
} // namespace pixadj
