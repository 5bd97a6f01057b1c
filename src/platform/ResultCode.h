#pragma once

#include <cstdint>

namespace pixadj {

// Signed 32-bit status of every step: 1 is success, any other value the code
// of the first failure.
using ResultCode = int32_t;

inline constexpr ResultCode RESULT_OK = 1;

} // namespace pixadj
