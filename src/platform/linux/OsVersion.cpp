#include "platform/OsVersion.h"

#include <cstdio>
#include <cstdlib>

namespace pixadj {

bool OsVersion::query(OsVersion& version)
{
    const char* text = std::getenv("PIXADJ_OS_VERSION");
    if (!text || !*text) {
        version = {2, 10, 0};
        return true;
    }
    unsigned platformId = 0, major = 0, minor = 0;
    int consumed = 0;
    if (std::sscanf(text, "%u.%u.%u%n", &platformId, &major, &minor, &consumed) != 3 || text[consumed] != '\0')
        return false;
    version = {platformId, major, minor};
    return true;
}

} // namespace pixadj
