#include <cstdio>

#include "Commands.h"

namespace pixadj::tool {

int explainCommand(int, char**)
{
    std::fprintf(stderr, "pixadj: not built yet\n");
    return 2;
}

} // namespace pixadj::tool
