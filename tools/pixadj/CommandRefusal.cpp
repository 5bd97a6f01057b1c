#include "CommandRefusal.h"

#include <cstdio>

#include "JsonText.h"

namespace pixadj::tool {

int refuseFile(bool json, const char* command, const std::string& file, const std::string& reason)
{
    if (json)
        std::printf("{\"error\": %s}\n", jsonString(reason).c_str());
    else
        std::fprintf(stderr, "pixadj %s: %s: %s\n", command, file.c_str(), reason.c_str());
    return 1;
}

} // namespace pixadj::tool
