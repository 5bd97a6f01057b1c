#pragma once

#include <string>

namespace pixadj {

// Texts are UTF-8 inside the module and UTF-16 at every Win32 call.
std::wstring toUtf16(const std::string& text);
std::string toUtf8(const std::wstring& text);

} // namespace pixadj
