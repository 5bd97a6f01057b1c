#pragma once

#include <string>

namespace pixadj {

// Who the files a process makes belong to, beside a file of another user's.
class FileOwnership {
public:
    // Whether a file this process makes beside path ends up with path's
    // owner: the process runs as that owner, or as root for a library that
    // hands what it makes to the owner (SQLite does). On Windows: the file's
    // owner is this process's user or the owner its token gives new files;
    // a new file's rights are those its folder passes on.
    [[nodiscard]] static bool sameOwnerAs(const std::string& path);
};

} // namespace pixadj
