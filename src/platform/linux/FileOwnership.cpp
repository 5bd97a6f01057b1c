#include "platform/FileOwnership.h"

#include <sys/stat.h>
#include <unistd.h>

namespace pixadj {

bool FileOwnership::sameOwnerAs(const std::string& path)
{
    struct stat file {};
    if (stat(path.c_str(), &file) != 0)
        return false;
    return geteuid() == 0 || geteuid() == file.st_uid;
}

} // namespace pixadj
