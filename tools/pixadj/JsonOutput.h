#pragma once

#include <nlohmann/json.hpp>

namespace pixadj::tool {

// Prints value on standard output as one line of JSON (JsonText: the bytes
// of a text that are not UTF-8, of a file name in another encoding, as \xHH).
void printJson(const nlohmann::ordered_json& value);

} // namespace pixadj::tool
