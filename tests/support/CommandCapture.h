#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixadj::test {

struct CommandOutput {
    int exitStatus;
    std::string out;
    std::string err;
};

// Runs the pixadj command line in this process with the arguments (the
// command's name first, "pixadj" left out), capturing what it prints.
CommandOutput runCommand(std::vector<std::string> arguments);

// Whether a command printed what a case expects: JSON (a text that starts
// with '{') compared as values, a usage text ("usage: ...") found anywhere in
// it, any other text whole.
::testing::AssertionResult printedAsExpected(const std::string& printed, const std::string& expected);

} // namespace pixadj::test
