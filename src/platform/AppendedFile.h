#pragma once

#include <string>
#include <string_view>

namespace pixadj {

// A log that lines are appended to, in a directory other people write too:
// made when it is missing, never opened through a link (O_NOFOLLOW; on
// Windows a reparse point is opened as itself and refused). Paths are UTF-8.
class AppendedFile {
public:
    // Appends text (with its line end) to the file; false when it cannot.
    [[nodiscard]] static bool append(const std::string& path, std::string_view text);
};

} // namespace pixadj
