#include "JsonOutput.h"

#include <cstdio>
#include <string>

#include "report/JsonText.h"

namespace pixadj::tool {

void printJson(const nlohmann::ordered_json& value)
{
    const std::string text = JsonText::dump(value);
    std::printf("%s\n", text.c_str());
}

} // namespace pixadj::tool
