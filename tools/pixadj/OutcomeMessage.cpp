#include "OutcomeMessage.h"

#include "ui/ResultMessages.h"

namespace pixadj::tool {

std::optional<std::string> outcomeMessage(ResultCode result)
{
    if (result == RESULT_NOT_RUN)
        return "window closed before its run started";
    if (std::optional<std::string_view> message = findResultMessage(result))
        return std::string(*message);
    return std::nullopt;
}

} // namespace pixadj::tool
