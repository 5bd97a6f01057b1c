#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "CommandRefusal.h"
#include "Commands.h"
#include "FileBytes.h"
#include "report/DefectMap.h"
#include "report/PngEncoder.h"
#include "report/view/ReportDocument.h"

namespace pixadj::tool {

namespace {

// "x,y,w,h" inside the 3904 x 2616 sensor, w and h at least 1.
std::optional<DefectMap::View> parseCrop(const std::string& text)
{
    unsigned x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%u,%u,%u,%u%c", &x, &y, &w, &h, &end) != 4 || w == 0 || h == 0 || x >= 3904 ||
        y >= 2616 || w > 3904 - x || h > 2616 - y)
        return std::nullopt;
    DefectMap::View view;
    view.crop = true;
    view.x = x;
    view.y = y;
    view.width = w;
    view.height = h;
    return view;
}

} // namespace

CommandAction addMapCommand(CLI::App& pixadj)
{
    struct Options {
        std::string report;
        std::string out;
        std::optional<std::string> crop;
    };
    auto options = std::make_shared<Options>();
    CLI::App* map = pixadj.add_subcommand("map", "draw the defect map of a run report (PNG)");
    map->add_option("REPORT", options->report, "the run report (JSON)")->required();
    map->add_option("--out", options->out, "the PNG file to write")->type_name("FILE.png")->required();
    map->add_option("--crop", options->crop, "a region of the sensor shown pixel by pixel")
        ->type_name("x,y,w,h")
        ->check(CLI::Validator(
            [](std::string& value) {
                return parseCrop(value) ? std::string() : "takes x,y,w,h inside the 3904 x 2616 sensor";
            },
            ""));
    map->footer("Draws the defect map of a run report: the sensor at a quarter of its size with the area and "
                "blocks of STD.DAT, each defect of the last compensation as a marker coloured by its kind (dark, "
                "bright, hot; open squares for the entries read back from the camera), crosses for pixels that "
                "failed the release check, yellow frames around pairs and clusters, and a legend with the counts, "
                "the serial and the result. --crop shows the region x,y,w,h of the sensor pixel by pixel, each "
                "pixel a cell tinted by its colour plane and each defect's level written in its cell where it "
                "fits.\n\nFILE.png " +
                std::string(WRITTEN_WHOLE) +
                ".\n\n"
                "Exit status: 0 written, 1 not a readable run report, one with a value of the wrong type or FILE "
                "not written, 2 usage.");

    return [options] {
        const DefectMap::View view = options->crop ? *parseCrop(*options->crop) : DefectMap::View{};
        std::string error;
        const std::optional<nlohmann::json> document = ReportDocument::load(options->report, error);
        if (!document)
            return refuseFile(false, "map", options->report, error);
        std::string png;
        if (!PngEncoder::encode(DefectMap::render(*document, view), png, error)) {
            std::fprintf(stderr, "pixadj map: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        if (!writeFileBytes(options->out, png, error)) {
            std::fprintf(stderr, "pixadj map: %s: cannot be written (%s)\n", options->out.c_str(), error.c_str());
            return EXIT_FAILED;
        }
        return EXIT_DONE;
    };
}

} // namespace pixadj::tool
