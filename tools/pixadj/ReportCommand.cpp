#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "CommandRefusal.h"
#include "Commands.h"
#include "report/view/ReportDocument.h"
#include "report/view/ReportSummary.h"

namespace pixadj::tool {

CommandAction addReportCommand(CLI::App& pixadj)
{
    auto path = std::make_shared<std::string>();
    CLI::App* report = pixadj.add_subcommand("report", "print a run report as a readable summary");
    report->add_option("FILE", *path, "the run report (JSON)")->required();
    report->footer("Prints a run report (the JSON file a run leaves in its report directory, pixadj run --report "
                   "DIR or PIXADJ_REPORT_DIR) as a readable summary: the body, the steps with their times, each "
                   "compensation's exposures, defects, tables and release check, and the result. Its texts are "
                   "shown with their control characters and bytes that are not UTF-8 as \\xHH, so that no text "
                   "of a report can steer the terminal or begin a line.\n\n"
                   "Exit status: 0 printed, 1 not a readable run report or standard output not written, 2 usage.");

    return [path] {
        std::string error;
        const std::optional<nlohmann::json> document = ReportDocument::load(*path, error);
        if (!document)
            return refuseFile(false, "report", *path, error);
        std::fputs(ReportSummary::write(*document).c_str(), stdout);
        return EXIT_DONE;
    };
}

} // namespace pixadj::tool
