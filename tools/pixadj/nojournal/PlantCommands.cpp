#include <CLI/CLI.hpp>

#include <cstdio>

#include "Commands.h"

namespace pixadj::tool {

namespace {

CommandAction withoutJournal(CLI::App& pixadj, const char* name, const char* description)
{
    CLI::App* command = pixadj.add_subcommand(name, description);
    command->allow_extras();
    return [name] {
        std::fprintf(stderr, "pixadj %s: this build has no journal\n", name);
        return EXIT_USAGE;
    };
}

} // namespace

// The Windows build has no journal to send or plant to reach.
CommandAction addPlantSyncCommand(CLI::App& pixadj)
{
    return withoutJournal(pixadj, "plant-sync",
                          "send the runs waiting in a station journal's outbox to the plant's "
                          "journal");
}

CommandAction addPlantInitCommand(CLI::App& pixadj)
{
    return withoutJournal(pixadj, "plant-init", "make the plant's journal, or bring it up to date");
}

} // namespace pixadj::tool
