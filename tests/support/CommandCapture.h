#pragma once

#include <string>
#include <vector>

namespace pixadj::test {

struct CommandOutput {
    int exitStatus;
    std::string out;
    std::string err;
};

// Runs a subcommand of the pixadj command in this process with the
// arguments (the subcommand's name first), capturing what it prints.
CommandOutput runCommand(int (*command)(int, char**), std::vector<std::string> arguments);

} // namespace pixadj::test
