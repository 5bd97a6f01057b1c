#pragma once

#include <string>

namespace pixadj::test {

// What a command line run in its own process left: its exit status (a
// command that a signal ended gives 128 + the signal, as bash reports it),
// standard output and standard error.
struct ShellOutcome {
    int exitStatus;
    std::string out;
    std::string err;

    std::string all() const { return err + out; }
};

// Runs a line of bash in directory as a station's script would: $PIXADJ
// names the pixadj command of the build tree, standard input is empty and
// no terminal, and the clock's waits are free (PIXADJ_TIME_SCALE=0). Linux
// only.
ShellOutcome runShellLine(const std::string& directory, const std::string& line);

} // namespace pixadj::test
