#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ResultCode.h"

namespace pixadj {

// The message table of the result codes, shared with the other stations of
// the line (so most rows are never produced here). English only.

// The message of a code. For a code that is not in the table, first shows
// the "Not Supported." message box (stop icon), then gives an empty text.
std::string resultMessage(ResultCode code);

// The message of a code without any message box; nullopt when the code is
// not in the table. For tools that explain a code.
[[nodiscard]] std::optional<std::string_view> findResultMessage(ResultCode code);

// Number of rows of the table.
std::size_t resultMessageCount();

} // namespace pixadj
