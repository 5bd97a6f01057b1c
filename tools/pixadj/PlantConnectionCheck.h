#pragma once

#include <optional>
#include <string>

namespace pixadj::tool {

// Why a connection string of the plant's journal that a command is given is
// refused (it holds a password, or libpq does not take it), nothing when it
// is taken. The reason never repeats the string.
std::optional<std::string> plantConnectionRefusal(const std::string& conninfo);

} // namespace pixadj::tool
