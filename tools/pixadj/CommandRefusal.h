#pragma once

#include <string>

namespace pixadj::tool {

// Reports why a subcommand refuses its file: {"error": REASON} on stdout
// with --json, else "pixadj COMMAND: FILE: REASON" on stderr. Returns the
// exit status 1.
int refuseFile(bool json, const char* command, const std::string& file, const std::string& reason);

} // namespace pixadj::tool
