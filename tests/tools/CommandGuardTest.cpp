// What a command throws ends it with one line naming its input and the
// fault, exit status 1, whatever was thrown.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/CaseName.h"
#include "tool/CommandGuard.h"

namespace pixadj {
namespace {

struct GuardCase {
    const char* name;
    std::vector<std::string> arguments; // of the command "probe"
    std::function<int()> action;
    int exitStatus;
    const char* err; // all of standard error
};

int throwsTypeError()
{
    // What a tampered report gave: a number where a text was read.
    return static_cast<int>(nlohmann::json(5).get<std::string>().size());
}

const GuardCase CASES[] = {
    {"a json type error",
     {"report.json"},
     throwsTypeError,
     1,
     "pixadj probe: report.json: [json.exception.type_error.302] type must be string, but is number\n"},
    {"no memory",
     {"report.json"},
     []() -> int { throw std::bad_alloc(); },
     1,
     "pixadj probe: report.json: not enough memory\n"},
    {"a CLI11 error",
     {"report.json"},
     []() -> int { throw CLI::ConversionError("x", "y"); },
     1,
     "pixadj probe: report.json: The value x is not an allowed value for y\n"},
    {"something that is no exception",
     {"report.json"},
     []() -> int { throw 17; },
     1,
     "pixadj probe: report.json: an unknown failure\n"},
    {"the FILE option when there is no positional",
     {"--journal", "j.sqlite"},
     []() -> int { throw std::runtime_error("locked"); },
     1,
     "pixadj probe: j.sqlite: locked\n"},
    {"no input", {}, []() -> int { throw std::runtime_error("locked"); }, 1, "pixadj probe: locked\n"},
    {"control characters in the fault",
     {"report.json"},
     []() -> int { throw std::runtime_error("\x1b[2Jgone\nResult: 1"); },
     1,
     "pixadj probe: report.json: \\x1B[2Jgone\\x0AResult: 1\n"},
    {"an action that returns", {"report.json"}, [] { return 0; }, 0, ""},
};

class CommandGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(CommandGuard, AnswersOneLine)
{
    const GuardCase& c = GetParam();
    CLI::App pixadj("pixadj", "pixadj");
    CLI::App* probe = pixadj.add_subcommand("probe", "a command");
    std::string file;
    std::string journal;
    probe->add_option("FILE", file, "its input");
    probe->add_option("--journal", journal, "a journal")->type_name("FILE");
    // CLI11 takes the arguments last first.
    std::vector<std::string> arguments(c.arguments.rbegin(), c.arguments.rend());
    arguments.emplace_back("probe");
    pixadj.parse(arguments);
    testing::internal::CaptureStderr();
    const int status = tool::runGuarded(*probe, "pixadj probe", c.action);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(status, c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(Throws, CommandGuard, ::testing::ValuesIn(CASES), test::CaseName());

} // namespace
} // namespace pixadj
