// The defect map: its markers sit at the defects' positions in the colours of
// their kinds, in the full view and in a crop; the maps of the main job's two
// compensations are kept in artefacts/ of the build tree.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/DefectMap.h"
#include "report/PngEncoder.h"
#include "support/ReportRig.h"

namespace pixadj {
namespace {

using nlohmann::json;
using Colour = MapCanvas::Colour;

// A PNG file decoded to 8-bit RGB by libpng.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    Colour at(uint32_t x, uint32_t y) const
    {
        const std::size_t i = (std::size_t{y} * width + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

Decoded decode(const std::string& png)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded decoded;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << image.message;
        return decoded;
    }
    image.format = PNG_FORMAT_RGB;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr))
        ADD_FAILURE() << image.message;
    return decoded;
}

Decoded rendered(const json& report, const DefectMap::View& view)
{
    std::string png;
    std::string error;
    EXPECT_TRUE(PngEncoder::encode(DefectMap::render(report, view), png, error)) << error;
    return decode(png);
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

json pixel(uint32_t x, uint32_t y, uint16_t level, const char* kind)
{
    return {{"x", x}, {"y", y}, {"level", level}, {"kind", kind}};
}

const json REPORT = {
    {"format", "pixadj-run-report/1"},
    {"device", {{"serial", "SIM00001"}, {"model", "T740"}}},
    {"result", {{"code", 1}, {"message", "No Error"}}},
    {"compensations",
     {{{"kind", 2},
       {"area", {{"xStart", 2}, {"xEnd", 3899}, {"yStart", 1}, {"yEnd", 2614}}},
       {"defects",
        {pixel(1000, 500, 800, "dark"), pixel(2500, 1800, 3000, "bright"), pixel(800, 2200, 900, "hot"),
         pixel(3300, 300, 0, "camera"), pixel(0, 0, 5, "hot"), pixel(3903, 2615, 6, "dark")}},
       {"releaseCheck", {{"failed", {pixel(2000, 1000, 300, "hot")}}}}}}},
};

TEST(DefectMapTest, MarkersSitAtTheDefectsInTheColoursOfTheirKinds)
{
    const Decoded map = rendered(REPORT, {});
    ASSERT_GT(map.width, DefectMap::mapX(3903));
    ASSERT_GT(map.height, DefectMap::mapY(2615));
    for (const json& defect : REPORT["compensations"][0]["defects"]) {
        const uint32_t x = defect["x"];
        const uint32_t y = defect["y"];
        SCOPED_TRACE(defect.dump());
        EXPECT_EQ(map.at(DefectMap::mapX(x), DefectMap::mapY(y)), DefectMap::colourOf(defect["kind"]));
    }
    // The release check's failing pixel is a cross: its centre and corners.
    const uint32_t cx = DefectMap::mapX(2000);
    const uint32_t cy = DefectMap::mapY(1000);
    EXPECT_EQ(map.at(cx, cy), DefectMap::CHECK);
    EXPECT_EQ(map.at(cx + 3, cy - 3), DefectMap::CHECK);
    // Where no defect is, no marker colour.
    for (const Colour colour : {DefectMap::DARK, DefectMap::BRIGHT, DefectMap::HOT, DefectMap::CAMERA})
        EXPECT_NE(map.at(DefectMap::mapX(1500), DefectMap::mapY(1500)), colour);
}

TEST(DefectMapTest, ACropShowsEachPixelAsACell)
{
    DefectMap::View view;
    view.crop = true;
    view.x = 996;
    view.y = 496;
    view.width = 10;
    view.height = 8;
    const uint32_t cell = DefectMap::cellOf(view);
    EXPECT_EQ(cell, 48u);
    const Decoded crop = rendered(REPORT, view);
    ASSERT_EQ(crop.width, 10 * cell);
    // The header line, then the cells: the dark pixel (1000, 500) fills its
    // cell, its level written in the background colour.
    const uint32_t top = crop.height - 8 * cell;
    EXPECT_EQ(crop.at(4 * cell + 1, top + 4 * cell + 1), DefectMap::DARK);
    EXPECT_NE(crop.at(3 * cell + cell / 2, top + 4 * cell + cell / 2), DefectMap::DARK);
}

// The main job's runs (examples/scenarios/defects.toml, compensation 1 then
// 2) with reports on: each map beside its report has its markers at the
// report's defects, wherever a marker is not covered by another.
TEST(DefectMapTest, TheMainJobsMapsMarkTheirDefects)
{
    std::ifstream scenario(std::string(PIXADJ_SOURCE_DIR) + "/examples/scenarios/defects.toml");
    std::ostringstream text;
    text << scenario.rdbuf();
    test::ReportRig rig(text.str());
    const std::string artefacts = std::string(PIXADJ_BUILD_DIR) + "/artefacts";
    std::filesystem::create_directories(artefacts);
    for (int32_t mode : {0, 1}) {
        ASSERT_EQ(rig.run(mode), RESULT_OK);
        const std::string report = rig.reports().back();
        const std::string png = report.substr(0, report.size() - 5) + ".png";
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        std::filesystem::copy_file(png, artefacts + "/defect-map-compensation-" + std::to_string(mode + 1) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
        const Decoded map = decode(fileBytes(png));
        const json parsed = rig.lastReport();
        const json& defects = parsed["compensations"].back()["defects"];
        std::size_t sampled = 0;
        for (const json& defect : defects) {
            const uint32_t x = defect["x"];
            const uint32_t y = defect["y"];
            bool covered = false;
            for (const json& other : defects) {
                const int64_t dx = int64_t{other["x"].get<uint32_t>()} - x;
                const int64_t dy = int64_t{other["y"].get<uint32_t>()} - y;
                covered = covered || ((dx || dy) && std::abs(dx) < 32 && std::abs(dy) < 32);
            }
            if (covered)
                continue;
            ++sampled;
            EXPECT_EQ(map.at(DefectMap::mapX(x), DefectMap::mapY(y)), DefectMap::colourOf(defect["kind"]))
                << defect.dump();
        }
        EXPECT_GT(sampled, 10u);
    }
}

} // namespace
} // namespace pixadj
