#include "CommandRefusal.h"

#include <cstdio>

#include "Commands.h"
#include "JsonOutput.h"

namespace pixadj::tool {

int refuseFile(bool json, const char* command, const std::string& file, const std::string& reason)
{
    if (json)
        printJson({{"error", reason}});
    else
        std::fprintf(stderr, "pixadj %s: %s: %s\n", command, file.c_str(), reason.c_str());
    return EXIT_FAILED;
}

} // namespace pixadj::tool
