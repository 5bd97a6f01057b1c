#include <cstdio>
#include <optional>
#include <string>

#include "CommandRefusal.h"
#include "Commands.h"
#include "FileCommandLine.h"
#include "defect/AreaGrid.h"
#include "defect/StandardFile.h"
#include "platform/WorkingFiles.h"

namespace pixadj::tool {

namespace {

void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: pixadj check-std [--json] [FILE]\n"
                      "\n"
                      "Reads an area standard file (default: STD.DAT in the current directory) as a\n"
                      "compensation run does and prints its area grid, or the message by which the\n"
                      "run would refuse it. --json prints one object keyed by the grid's field\n"
                      "names (xSize and ySize list the used entries), or {\"error\": MESSAGE}.\n"
                      "Exit status: 0 the grid was read, 1 refused, 2 usage.\n");
}

std::string sizeList(const uint16_t* sizes, uint32_t count, const char* separator)
{
    std::string list;
    for (uint32_t i = 0; i < count; ++i)
        list += (i ? separator : "") + std::to_string(sizes[i]);
    return list;
}

void printGrid(const AreaGrid& grid)
{
    std::printf("xStart     %u\n", grid.xStart);
    std::printf("xEnd       %u\n", grid.xEnd);
    std::printf("yStart     %u\n", grid.yStart);
    std::printf("yEnd       %u\n", grid.yEnd);
    std::printf("xDivision  %u\n", grid.xDivision);
    std::printf("xSize      %s\n", sizeList(grid.xSize, grid.xDivision, " ").c_str());
    std::printf("yDivision  %u\n", grid.yDivision);
    std::printf("ySize      %s\n", sizeList(grid.ySize, grid.yDivision, " ").c_str());
}

void printGridJson(const AreaGrid& grid)
{
    std::printf("{\"xStart\": %u, \"xEnd\": %u, \"yStart\": %u, \"yEnd\": %u, \"xDivision\": %u, "
                "\"xSize\": [%s], \"yDivision\": %u, \"ySize\": [%s]}\n",
                grid.xStart, grid.xEnd, grid.yStart, grid.yEnd, grid.xDivision,
                sizeList(grid.xSize, grid.xDivision, ", ").c_str(), grid.yDivision,
                sizeList(grid.ySize, grid.yDivision, ", ").c_str());
}

} // namespace

int checkStdCommand(int argc, char** argv)
{
    bool json = false;
    const char* path = nullptr;
    if (const std::optional<int> status =
            FileCommandLine(printUsage).withSwitch("--json", json).parse(argc, argv, path, false))
        return *status;
    const std::string file = path ? path : STANDARD_FILE_NAME;

    // The same reading as the run's: at most one byte more than the buffer
    // holds, so that a longer file is refused.
    const std::optional<std::string> bytes = WorkingFiles::read(file, STANDARD_FILE_MAX_BYTES);
    AreaGrid grid;
    const std::string message = bytes ? StandardFile::read(*bytes, grid) : MESSAGE_STANDARD_NOT_FOUND;
    if (!message.empty())
        return refuseFile(json, "check-std", file, message);
    if (json)
        printGridJson(grid);
    else
        printGrid(grid);
    return 0;
}

} // namespace pixadj::tool
