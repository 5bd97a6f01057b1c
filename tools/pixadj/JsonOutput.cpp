#include "JsonOutput.h"

#include <cstdio>
#include <string>

namespace pixadj::tool {

void printJson(const nlohmann::ordered_json& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

} // namespace pixadj::tool
