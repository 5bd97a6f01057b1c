#pragma once

#include <string>

namespace pixadj {

// The absolute form of a path as the system resolves it (GetFullPathNameW:
// against the current directory and drive, separators turned into
// backslashes, "." and ".." taken out); empty when it cannot.
std::wstring fullPath(const std::wstring& path);

} // namespace pixadj
