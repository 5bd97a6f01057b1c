#include "support/HelperProcess.h"

#include <cstdio>

#include "platform/Environment.h"

namespace pixadj::test {

namespace {

// What starts each line a helper says, among GoogleTest's own output.
constexpr const char* SAID = "@helper ";

} // namespace

std::optional<std::string> HelperProcess::argument()
{
    std::string value = Environment::value("PIXADJ_TEST_HELPER");
    if (value.empty())
        return std::nullopt;
    return value;
}

void HelperProcess::say(const std::string& line)
{
    std::printf("%s%s\n", SAID, line.c_str());
    std::fflush(stdout);
}

void HelperProcess::waitForInputEnd()
{
    char byte = 0;
    while (std::fread(&byte, 1, 1, stdin) == 1) {
    }
}

std::optional<std::string> HelperProcess::heard()
{
    const std::string said = SAID;
    for (;;) {
        const std::string::size_type end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind(said, 0) == 0)
                return line.substr(said.size());
            continue;
        }
        if (!readMore())
            return std::nullopt;
    }
}

} // namespace pixadj::test
