#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "Commands.h"
#include "FileCommandLine.h"
#include "report/DefectMap.h"
#include "report/PngEncoder.h"
#include "report/ReportDocument.h"

namespace pixadj::tool {

namespace {

void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: pixadj map REPORT.json --out FILE.png [--crop x,y,w,h]\n"
                      "\n"
                      "Draws the defect map of a run report: the sensor at a quarter of its size with\n"
                      "the area and blocks of STD.DAT, each defect of the last compensation as a\n"
                      "marker coloured by its kind (dark, bright, hot; open squares for the entries\n"
                      "read back from the camera), crosses for pixels that failed the release check,\n"
                      "yellow frames around pairs and clusters, and a legend with the counts, the\n"
                      "serial and the result. --crop shows the region x,y,w,h of the sensor pixel by\n"
                      "pixel, each pixel a cell tinted by its colour plane and each defect's level\n"
                      "written in its cell where it fits. Exit status: 0 written, 1 not a readable\n"
                      "run report, no PNG in this build or FILE not written, 2 usage.\n");
}

// "x,y,w,h" inside the 3904 x 2616 sensor, w and h at least 1.
std::optional<DefectMap::View> parseCrop(const char* text)
{
    unsigned x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    if (std::sscanf(text, "%u,%u,%u,%u%c", &x, &y, &w, &h, &end) != 4 || w == 0 || h == 0 || x >= 3904 || y >= 2616 ||
        w > 3904 - x || h > 2616 - y)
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

int mapCommand(int argc, char** argv)
{
    const char* path = nullptr;
    const char* out = nullptr;
    const char* crop = nullptr;
    if (const std::optional<int> status =
            FileCommandLine(printUsage).withValue("--out", out).withValue("--crop", crop).parse(argc, argv, path, true))
        return *status;
    std::optional<DefectMap::View> view = DefectMap::View{};
    if (crop)
        view = parseCrop(crop);
    if (!out || !view) {
        if (!view)
            std::fprintf(stderr, "pixadj map: --crop takes x,y,w,h inside the 3904 x 2616 sensor\n");
        printUsage(stderr);
        return 2;
    }
    std::string error;
    const std::optional<nlohmann::json> report = ReportDocument::load(path, error);
    if (!report) {
        std::fprintf(stderr, "pixadj map: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::string png;
    try {
        if (!PngEncoder::encode(DefectMap::render(*report, *view), png, error)) {
            std::fprintf(stderr, "pixadj map: %s\n", error.c_str());
            return 1;
        }
    } catch (const nlohmann::json::exception& malformed) {
        std::fprintf(stderr, "pixadj map: %s: malformed: %s\n", path, malformed.what());
        return 1;
    }
    std::ofstream file(out, std::ios::binary);
    file << png;
    file.close();
    if (!file) {
        std::fprintf(stderr, "pixadj map: %s: cannot be written\n", out);
        return 1;
    }
    return 0;
}

} // namespace pixadj::tool
