/*
 * Adds the check-std subcommand, which reads an area standard file and prints its grid as text or
 * JSON. Registration binds the command line to a shared options object and returns an action; the
 * action, run after parsing, reads the file, has it parsed into a grid and either prints that or
 * reports the refusal message.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandRefusal.h"
#include "Commands.h"
#include "JsonOutput.h"
#include "defect/AreaGrid.h"
#include "defect/StandardFile.h"
#include "platform/WorkingFiles.h"

namespace pixadj::tool {

namespace {

// Joins the first count entries with single spaces: sizes 10, 20, 30 with count 2 give "10 20". A
// count of 0 gives an empty string.
std::string sizeList(const uint16_t* sizes, uint32_t count)
{
    std::string list;
    for (uint32_t i = 0; i < count; ++i)
        list += (i ? " " : "") + std::to_string(sizes[i]);
    return list;
}

void printGrid(const AreaGrid& grid)
{
    std::printf("xStart     %u\n", grid.xStart);
    std::printf("xEnd       %u\n", grid.xEnd);
    std::printf("yStart     %u\n", grid.yStart);
    std::printf("yEnd       %u\n", grid.yEnd);
    std::printf("xDivision  %u\n", grid.xDivision);
    std::printf("xSize      %s\n", sizeList(grid.xSize, grid.xDivision).c_str());
    std::printf("yDivision  %u\n", grid.yDivision);
    std::printf("ySize      %s\n", sizeList(grid.ySize, grid.yDivision).c_str());
}

void printGridJson(const AreaGrid& grid)
{
    // The size arrays are copied only up to their division counts, so entries past those never
    // reach the output.
    printJson({{"xStart", grid.xStart},
               {"xEnd", grid.xEnd},
               {"yStart", grid.yStart},
               {"yEnd", grid.yEnd},
               {"xDivision", grid.xDivision},
               {"xSize", std::vector<uint16_t>(grid.xSize, grid.xSize + grid.xDivision)},
               {"yDivision", grid.yDivision},
               {"ySize", std::vector<uint16_t>(grid.ySize, grid.ySize + grid.yDivision)}});
}

} // namespace

CommandAction addCheckStdCommand(CLI::App& pixadj)
{
    struct Options {
        std::string file = STANDARD_FILE_NAME;
        bool json = false;
    };
    // CLI11 keeps references to these fields and writes them while parsing, after this function
    // has returned. The returned action shares ownership, so it must be kept alive until parsing
    // is over.
    auto options = std::make_shared<Options>();
    CLI::App* checkStd = pixadj.add_subcommand("check-std", "print the area grid of an STD.DAT");
    checkStd->add_option("FILE", options->file, "the file (default: STD.DAT in the working directory)");
    checkStd->add_flag("--json", options->json,
                       "print one object keyed by the grid's field names (xSize and ySize list the used entries), "
                       "or {\"error\": MESSAGE}");
    checkStd->footer("Reads an area standard file as a compensation run does and prints its area grid, or "
                     "the message by which the run would refuse it.\n\n"
                     "Exit status: 0 the grid was read, 1 refused, 2 usage.");

    return [options] {
        // The same reading as the run's: at most one byte more than the
        // buffer holds, so that a longer file is refused.
        const std::optional<std::string> bytes = WorkingFiles::read(options->file, STANDARD_FILE_MAX_BYTES);
        AreaGrid grid;
        // An empty message means success. A file that could not be read takes the not-found
        // message, so both kinds of failure leave through the one refusal below, and the grid is
        // printed only after a successful read.
        const std::string message = bytes ? StandardFile::read(*bytes, grid) : MESSAGE_STANDARD_NOT_FOUND;
        if (!message.empty())
            return refuseFile(options->json, "check-std", options->file, message);
        if (options->json)
            printGridJson(grid);
        else
            printGrid(grid);
        return EXIT_DONE;
    };
}

} // namespace pixadj::tool
