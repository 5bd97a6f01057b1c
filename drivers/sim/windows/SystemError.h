#pragma once

#include <string>

namespace ovxsim {

// "what path: reason" for the calling thread's last Win32 error, the reason
// in the system's words.
[[nodiscard]] std::string systemError(const std::string& what, const std::string& path);

} // namespace ovxsim
