#include "platform/PlantLinkSystem.h"

namespace pixadj {

// Debian's libpq is linked as the system's library: its needs are the
// package's dependencies.
std::vector<PlantLinkSystem::Call> PlantLinkSystem::needed()
{
    return {};
}

std::vector<PlantLinkSystem::Call> PlantLinkSystem::lacking(const std::vector<Call>&)
{
    return {};
}

std::optional<std::string> PlantLinkSystem::unsupported()
{
    return std::nullopt;
}

} // namespace pixadj
