#pragma once

#include <nlohmann/json.hpp>

namespace pixadj::tool {

// Prints value on standard output as one line of JSON. Texts that are not
// UTF-8 (a file name in another encoding) get U+FFFD for their bad bytes.
void printJson(const nlohmann::ordered_json& value);

} // namespace pixadj::tool
