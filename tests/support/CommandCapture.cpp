#include "support/CommandCapture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool/Commands.h"

namespace pixadj::test {

CommandOutput runCommand(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "pixadj");
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = tool::pixadjCommand(static_cast<int>(arguments.size()), argv.data());
    CommandOutput output{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return output;
}

::testing::AssertionResult printedAsExpected(const std::string& printed, const std::string& expected)
{
    bool same = false;
    if (expected.rfind('{', 0) == 0)
        same = nlohmann::json::parse(printed, nullptr, false) == nlohmann::json::parse(expected);
    else if (expected.rfind("usage:", 0) == 0)
        same = printed.find(expected) != std::string::npos;
    else
        same = printed == expected;
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "printed:\n" << printed << "\nexpected:\n" << expected;
}

} // namespace pixadj::test
