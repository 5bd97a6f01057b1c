#include <CLI/CLI.hpp>

#include <cstdio>

#include "Commands.h"

namespace pixadj::tool {

// The plant view runs on the plant's Linux server only.
CommandAction addPlantViewCommand(CLI::App& pixadj)
{
    pixadj.add_subcommand("plant-view", "serve a web page over the plant's journal")->allow_extras();
    return [] {
        std::fputs("pixadj plant-view: not in this build (the plant's server runs Linux)\n", stderr);
        return EXIT_USAGE;
    };
}

} // namespace pixadj::tool
