#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "Commands.h"
#include "FileCommandLine.h"
#include "report/DefectExport.h"
#include "report/ReportDocument.h"

namespace pixadj::tool {

namespace {

void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: pixadj export REPORT.json --format dcraw|rawtherapee|csv [--out FILE]\n"
                      "\n"
                      "Writes the defect list of a run report's last compensation (what the camera's\n"
                      "table holds after a successful run) for the tools image engineers use:\n"
                      "  dcraw        the bad-pixel file of dcraw and LibRaw (-P FILE): \"column row\n"
                      "               time\" a line, time 0 so that every picture is corrected\n"
                      "  rawtherapee  RawTherapee's .badpixels file: \"x y\" a line\n"
                      "  csv          x,y,level,reference,percent,channel,field,flags,kind,exposure,fromCamera\n"
                      "to standard output, or to FILE with --out. Exit status: 0 written, 1 not a\n"
                      "readable run report or FILE not written, 2 usage.\n");
}

} // namespace

int exportCommand(int argc, char** argv)
{
    const char* path = nullptr;
    const char* formatName = nullptr;
    const char* out = nullptr;
    if (const std::optional<int> status = FileCommandLine(printUsage)
                                              .withValue("--format", formatName)
                                              .withValue("--out", out)
                                              .parse(argc, argv, path, true))
        return *status;
    const std::optional<DefectExport::Format> format = formatName ? DefectExport::formatOf(formatName) : std::nullopt;
    if (!format) {
        printUsage(stderr);
        return 2;
    }
    std::string error;
    const std::optional<nlohmann::json> report = ReportDocument::load(path, error);
    if (!report) {
        std::fprintf(stderr, "pixadj export: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::string text;
    try {
        text = DefectExport::write(*report, *format);
    } catch (const nlohmann::json::exception& malformed) {
        std::fprintf(stderr, "pixadj export: %s: malformed: %s\n", path, malformed.what());
        return 1;
    }
    if (!out) {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    std::ofstream file(out, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "pixadj export: %s: cannot be written\n", out);
        return 1;
    }
    return 0;
}

} // namespace pixadj::tool
