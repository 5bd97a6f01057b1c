#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace pixadj {

// A value of one column of a journal's row, as either database keeps it: a
// whole number (flags as 0 and 1), a real number or a text.
using JournalValue = std::variant<int64_t, double, std::string>;

} // namespace pixadj
