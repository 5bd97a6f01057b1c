#include "PlantConnectionCheck.h"

#include "journal/postgres/PlantConnection.h"

namespace pixadj::tool {

std::optional<std::string> plantConnectionRefusal(const std::string& conninfo)
{
    std::string refusal;
    if (PlantConnection::from(conninfo, refusal))
        return std::nullopt;
    return refusal;
}

} // namespace pixadj::tool
