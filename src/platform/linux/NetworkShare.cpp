#include "platform/NetworkShare.h"

#include <cstdint>
#include <filesystem>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace pixadj {

bool onNetworkShare(const std::string& path)
{
    std::error_code error;
    std::filesystem::path existing = std::filesystem::absolute(path, error);
    if (error)
        return false;
    struct statfs system {};
    while (statfs(existing.c_str(), &system) != 0) {
        if (!existing.has_relative_path())
            return false;
        existing = existing.parent_path();
    }
    // The magic numbers are 32 bits wide, whatever the width of f_type.
    switch (static_cast<uint32_t>(system.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace pixadj
