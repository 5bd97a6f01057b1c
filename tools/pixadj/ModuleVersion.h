#pragma once

#include <optional>
#include <string>

namespace pixadj::tool {

// The version the module file at path carries ("1.0.0"), read from the file
// without loading it; nullopt when the file cannot be read or holds none.
std::optional<std::string> moduleVersion(const std::string& path);

} // namespace pixadj::tool
