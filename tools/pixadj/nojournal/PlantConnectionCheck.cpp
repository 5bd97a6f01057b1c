#include "PlantConnectionCheck.h"

namespace pixadj::tool {

// The Windows build has no plant journal to reach: what its module is given
// for one goes nowhere.
std::optional<std::string> plantConnectionRefusal(const std::string&)
{
    return std::nullopt;
}

} // namespace pixadj::tool
