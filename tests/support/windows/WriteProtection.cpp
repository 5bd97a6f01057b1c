#include "support/WriteProtection.h"

namespace pixadj::test {

// Without the owner's write permission a directory only gets the read-only
// attribute, which Windows ignores for directories.
std::string whyUnwritableDirectoriesTakeFiles()
{
    return "a directory's read-only attribute does not stop Windows from making files in it";
}

} // namespace pixadj::test
