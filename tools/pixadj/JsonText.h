#pragma once

#include <string>

namespace pixadj::tool {

// text as a JSON string literal, quotes included.
std::string jsonString(const std::string& text);

} // namespace pixadj::tool
