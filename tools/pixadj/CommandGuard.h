#pragma once

#include <string>

#include "Commands.h"

namespace CLI {
class App;
}

namespace pixadj::tool {

// Runs a parsed command's action. Whatever it throws (a json, CLI11 or
// standard library exception, no memory) ends the command with one line on
// standard error, "NAME: INPUT: FAULT", and exit status 1: a file that makes
// a command fail never ends it with a signal. INPUT is the file the command
// was given (its first positional argument, else the first FILE option on
// its line); without one the line is "NAME: FAULT". Both are shown with
// their control characters escaped. Output that did not reach standard
// output is "NAME: standard output: cannot be written" and status 1. A write
// beyond the file-size limit fails as on a full disk (no SIGXFSZ).
int runGuarded(const CLI::App& command, const std::string& name, const CommandAction& action);

} // namespace pixadj::tool
