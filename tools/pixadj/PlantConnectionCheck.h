#pragma once

#include <optional>
#include <string>

namespace pixadj::tool {

// Why a connection string of the plant's journal that a command is given is
// refused (it holds a password, or libpq does not take it), nothing when it
// is taken. The reason never repeats the string.
std::optional<std::string> plantConnectionRefusal(const std::string& conninfo);

// Whether this PC can reach the plant, for a command about to connect: a call
// that libpq needs and the system lacks is said on standard error ("pixadj
// COMMAND: ...") and refuses (false); a system that PostgreSQL does not
// support (Windows XP) is said as the risk it is, and the command goes on.
[[nodiscard]] bool plantSystemReady(const char* command);

} // namespace pixadj::tool
