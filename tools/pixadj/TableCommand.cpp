#include <cstdio>

#include "Commands.h"

namespace pixadj::tool {

int tableCommand(int, char**)
{
    std::fprintf(stderr, "pixadj: not built yet\n");
    return 2;
}

} // namespace pixadj::tool
