#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ResultCode.h"

namespace pixadj {

// The texts of the window's process line: the title of the compensation that
// a mode selects, then the outcome that the end of a run appends to it.

// The title StartAdj gives the window for mode 0 ("1.BLACK POINT ") and 1
// ("2.WHITE POINT "), or their Japanese twins; each ends in one blank.
// nullopt for any other mode, which keeps the title of the previous call.
[[nodiscard]] std::optional<std::string> compensationTitle(int32_t mode, bool english);

// What the end of a run appends: " FINISHED WITH NO ERROR." for result 1,
// " Error occured" for any other, or their Japanese twins.
[[nodiscard]] std::string outcomeText(ResultCode result, bool english);

} // namespace pixadj
