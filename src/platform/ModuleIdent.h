#pragma once

#include <string_view>

namespace pixadj {

// The module carries its version as a text a tool can find in its file
// without loading it: this prefix, then the version ("1.0.0"), then a NUL.
inline constexpr std::string_view MODULE_IDENT_PREFIX = "@(#)pixadj module ";

} // namespace pixadj
