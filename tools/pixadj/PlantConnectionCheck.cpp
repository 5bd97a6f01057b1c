#include "PlantConnectionCheck.h"

#include <cstdio>

#include "journal/postgres/PlantConnection.h"
#include "platform/PlantLinkSystem.h"

namespace pixadj::tool {

std::optional<std::string> plantConnectionRefusal(const std::string& conninfo)
{
    std::string refusal;
    if (PlantConnection::from(conninfo, refusal))
        return std::nullopt;
    return refusal;
}

bool plantSystemReady(const char* command)
{
    const std::vector<PlantLinkSystem::Call> missing = PlantLinkSystem::lacking(PlantLinkSystem::needed());
    if (!missing.empty()) {
        std::string calls;
        for (const PlantLinkSystem::Call& call : missing)
            calls += (calls.empty() ? "" : ", ") + call.name + " of " + call.library;
        std::fprintf(stderr,
                     "pixadj %s: this system lacks %s, which the PostgreSQL client needs to open its files (its "
                     "password file among them): the plant cannot be reached from this PC\n",
                     command, calls.c_str());
        return false;
    }
    if (const std::optional<std::string> unsupported = PlantLinkSystem::unsupported())
        std::fprintf(stderr,
                     "pixadj %s: %s: the plant is reached all the same, at the risk that its client fails "
                     "here\n",
                     command, unsupported->c_str());
    return true;
}

} // namespace pixadj::tool
