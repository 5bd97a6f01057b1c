#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "CommandRefusal.h"
#include "Commands.h"
#include "FileBytes.h"
#include "report/view/CsvField.h"
#include "report/view/DefectExport.h"
#include "report/view/ReportDocument.h"

namespace pixadj::tool {

CommandAction addExportCommand(CLI::App& pixadj)
{
    struct Options {
        std::string report;
        std::string format;
        std::optional<std::string> out;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = pixadj.add_subcommand("export", "export a run report's defects for dcraw, RawTherapee or CSV");
    command->add_option("REPORT", options->report, "the run report (JSON)")->required();
    command->add_option("--format", options->format, "the list's format")
        ->type_name("dcraw|rawtherapee|csv")
        ->required()
        ->check(CLI::Validator(
            [](std::string& value) {
                return DefectExport::formatOf(value) ? std::string() : "takes dcraw, rawtherapee or csv";
            },
            ""));
    command->add_option("--out", options->out, "the file to write (default: standard output)")->type_name("FILE");
    command->footer("Writes the defect list of a run report's last compensation (what the camera's table holds "
                    "after a successful run) for the tools image engineers use:\n"
                    "  dcraw        the bad-pixel file of dcraw and LibRaw (-P FILE): \"column row time\" a line, "
                    "time 0 so that every picture is corrected\n"
                    "  rawtherapee  RawTherapee's .badpixels file: \"x y\" a line\n"
                    "  csv          x,y,level,reference,percent,channel,field,flags,kind,exposure,fromCamera\n\n"
                    "The CSV file is safe to open in a spreadsheet: its numbers are written as they are (-12.5 "
                    "stays a number); " +
                    std::string(CsvField::HELP) + ".\n\n--out FILE " + WRITTEN_WHOLE +
                    ".\n\n"
                    "Exit status: 0 written, 1 not a readable run report, one with a value of the wrong type, or "
                    "FILE or standard output not written, 2 usage.");

    return [options] {
        std::string error;
        const std::optional<nlohmann::json> document = ReportDocument::load(options->report, error);
        if (!document)
            return refuseFile(false, "export", options->report, error);
        const std::string text = DefectExport::write(*document, *DefectExport::formatOf(options->format));
        if (!options->out) {
            std::fputs(text.c_str(), stdout);
            return EXIT_DONE;
        }
        if (!writeFileBytes(*options->out, text, error)) {
            std::fprintf(stderr, "pixadj export: %s: cannot be written (%s)\n", options->out->c_str(), error.c_str());
            return EXIT_FAILED;
        }
        return EXIT_DONE;
    };
}

} // namespace pixadj::tool
