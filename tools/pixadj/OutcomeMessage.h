#pragma once

#include <optional>
#include <string>

#include "platform/ResultCode.h"

namespace pixadj::tool {

// What a result means to the operator: its row of the message table, or for
// 0 "window closed before its run started" (the window ended before its run
// did anything); nullopt for any other code outside the table.
std::optional<std::string> outcomeMessage(ResultCode result);

} // namespace pixadj::tool
