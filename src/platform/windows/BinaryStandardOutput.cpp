#include "platform/BinaryStandardOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace pixadj {

// What is buffered already goes out in the mode it was written for.
bool useBinaryStandardOutput()
{
    return std::fflush(stdout) == 0 && _setmode(_fileno(stdout), _O_BINARY) != -1;
}

} // namespace pixadj
