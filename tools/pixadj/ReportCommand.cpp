#include <cstdio>
#include <optional>
#include <string>

#include "Commands.h"
#include "FileCommandLine.h"
#include "report/ReportDocument.h"
#include "report/ReportSummary.h"

namespace pixadj::tool {

namespace {

void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: pixadj report FILE\n"
                      "\n"
                      "Prints a run report (the JSON file a run leaves in its report directory,\n"
                      "pixadj run --report DIR or PIXADJ_REPORT_DIR) as a readable summary: the\n"
                      "body, the steps with their times, each compensation's exposures, defects,\n"
                      "tables and release check, and the result. Exit status: 0 printed, 1 not a\n"
                      "readable run report, 2 usage.\n");
}

} // namespace

int reportCommand(int argc, char** argv)
{
    const char* path = nullptr;
    if (const std::optional<int> status = FileCommandLine(printUsage).parse(argc, argv, path, true))
        return *status;
    std::string error;
    const std::optional<nlohmann::json> report = ReportDocument::load(path, error);
    if (!report) {
        std::fprintf(stderr, "pixadj report: %s: %s\n", path, error.c_str());
        return 1;
    }
    try {
        std::fputs(ReportSummary::write(*report).c_str(), stdout);
    } catch (const nlohmann::json::exception& malformed) {
        std::fprintf(stderr, "pixadj report: %s: malformed: %s\n", path, malformed.what());
        return 1;
    }
    return 0;
}

} // namespace pixadj::tool
