#include <CLI/CLI.hpp>

#include <cstdio>

#include "Commands.h"

namespace pixadj::tool {

// The Windows build has no journal to read.
CommandAction addHistoryCommand(CLI::App& pixadj)
{
    CLI::App* command = pixadj.add_subcommand("history", "list or count the runs of a station's journal");
    command->allow_extras();
    return [] {
        std::fprintf(stderr, "pixadj history: this build has no journal\n");
        return EXIT_USAGE;
    };
}

} // namespace pixadj::tool
