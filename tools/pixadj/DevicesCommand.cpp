#include <cstdio>

#include "Commands.h"

namespace pixadj::tool {

int devicesCommand(int, char**)
{
    std::fprintf(stderr, "pixadj: not built yet\n");
    return 2;
}

} // namespace pixadj::tool
