#include "support/WriteProtection.h"

#include <unistd.h>

namespace pixadj::test {

std::string whyUnwritableDirectoriesTakeFiles()
{
    return geteuid() == 0 ? "running as root: permissions do not stop a write" : "";
}

} // namespace pixadj::test
