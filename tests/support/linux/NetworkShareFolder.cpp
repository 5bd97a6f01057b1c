#include "support/NetworkShareFolder.h"

namespace pixadj::test {

std::optional<std::string> networkShareFolder()
{
    return std::nullopt;
}

} // namespace pixadj::test
