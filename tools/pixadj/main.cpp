/*
 * Dispatches the command line to one of the subcommands by exact name. A single table drives both
 * the lookup and the usage text, so a new row there is enough to make a command callable and
 * listed. The chosen function's result becomes the exit status.
 */
#include <cstdio>
#include <cstring>

#include "Commands.h"

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

const Subcommand subcommands[] = {
    {"run", pixadj::tool::runCommand, "run an adjustment through the module (StartAdj)"},
    {"explain", pixadj::tool::explainCommand, "print the message of a result code"},
    {"check-std", pixadj::tool::checkStdCommand, "print the area grid of an STD.DAT"},
    {"raw-info", pixadj::tool::rawInfoCommand, "print the structure and levels of a RAW file"},
    {"table", pixadj::tool::tableCommand, "decode a defect table dumped from camera area 3"},
    {"sim", pixadj::tool::simCommand, "inspect the simulated camera's state file"},
    {"devices", pixadj::tool::devicesCommand, "list the devices a driver enumerates"},
    {"report", pixadj::tool::reportCommand, "print a run report as a readable summary"},
    {"map", pixadj::tool::mapCommand, "draw the defect map of a run report (PNG)"},
    {"export", pixadj::tool::exportCommand, "export a run report's defects for dcraw, RawTherapee or CSV"},
};

void printUsage(FILE* out)
{
    std::fprintf(out, "usage: pixadj COMMAND [ARGS]\n\ncommands:\n");
    // Names are padded to 10 characters; a longer one would push its summary out of the column.
    for (const Subcommand& command : subcommands)
        std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    std::fprintf(out, "\n'pixadj COMMAND --help' tells more.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    // Requested help goes to standard output with status 0, while usage errors print to standard
    // error and return 2.
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        printUsage(stdout);
        return 0;
    }
    for (const Subcommand& command : subcommands) {
        // The subcommand sees its own name as argv[0]: "pixadj table --csv FILE" has argc 4 and
        // passes on 3, starting at "table".
        if (!std::strcmp(argv[1], command.name))
            return command.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "pixadj: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
