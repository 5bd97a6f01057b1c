#pragma once

#include <string>

namespace ovxsim {

// Texts are UTF-8 inside the driver and UTF-16 at every Win32 call.
[[nodiscard]] std::wstring toUtf16(const std::string& text);
[[nodiscard]] std::string toUtf8(const std::wstring& text);

} // namespace ovxsim
