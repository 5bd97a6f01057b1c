#include "Trace.h"

#include "Environment.h"
#include "FileSystem.h"

namespace ovxsim {

void Trace::append(const std::string& line)
{
    const std::string path = Environment::value("PIXADJ_SIM_TRACE");
    if (path.empty())
        return;
    // One write per line: lines of concurrent writers never interleave.
    FileSystem::append(path, line + "\n");
}

} // namespace ovxsim
