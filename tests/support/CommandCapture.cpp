#include "support/CommandCapture.h"

#include <gtest/gtest.h>

namespace pixadj::test {

CommandOutput runCommand(int (*command)(int, char**), std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = command(static_cast<int>(arguments.size()), argv.data());
    CommandOutput output{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return output;
}

} // namespace pixadj::test
