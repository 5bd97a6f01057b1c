#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support/CaseName.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

struct Outcome {
    int exitStatus;
    std::string output;
};

// Runs the pixadj command of the build tree in dir with the arguments,
// standard error joined to standard output, no terminal.
Outcome runPixadj(const test::WorkDir& dir, const std::string& arguments)
{
    std::string command = "cd '" + dir.path() + "' && PIXADJ_TIME_SCALE=0 '" PIXADJ_BUILD_DIR "/pixadj' " + arguments +
                          " </dev/null 2>&1";
    Outcome outcome{-1, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.output.append(buffer, count);
    int status = pclose(pipe);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct CommandCase {
    const char* arguments;
    int exitStatus;
    const char* output;
};

const CommandCase USAGE_CASES[] = {
    {"explain 17003", 0, "17003: Defect Double Data  Error\n"},
    {"explain 1", 0, "1: No Error\n"},
    {"explain 99", 1, "99: not in the message table\n"},
    {"explain", 2, "usage: pixadj explain CODE"},
    {"explain 12x", 2, "usage: pixadj explain CODE"},
    {"run --mode x", 2, "pixadj run: --mode takes a 32-bit integer, not 'x'\n"},
    {"run --lang de", 2, "pixadj run: --lang takes en or ja, not 'de'\n"},
    {"run --ui gtk", 2, "pixadj run: --ui takes auto, console or qt, not 'gtk'\n"},
    {"run --colour red", 2, "pixadj run: unknown option '--colour'\n"},
    {"run --settings", 2, "pixadj run: --settings needs a value\n"},
    {"run --driver /no/such/dir", 2, "pixadj run: --driver /no/such/dir: no such directory\n"},
};

class RunCommandUsage : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RunCommandUsage, ExplainAndUsage)
{
    const CommandCase& c = GetParam();
    test::WorkDir dir;
    Outcome outcome = runPixadj(dir, c.arguments);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_TRUE(contains(outcome.output, c.output)) << outcome.output;
}

// Named after the command line.
INSTANTIATE_TEST_SUITE_P(Arguments, RunCommandUsage, ::testing::ValuesIn(USAGE_CASES),
                         [](const ::testing::TestParamInfo<CommandCase>& param) {
                             return test::caseName(param.param.arguments);
                         });

TEST(RunCommand, BadSettingsFileStopsBeforeTheRun)
{
    test::WorkDir dir;
    dir.write("station.toml", "machineNumber = 1\nblackShutter = -8000\n");
    for (const char* arguments : {"run --ui console", "run --ui console --settings station.toml"}) {
        SCOPED_TRACE(arguments);
        Outcome outcome = runPixadj(dir, arguments);
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.output, "pixadj run: station.toml:2: key 'blackShutter': -8000 is out of range "
                                  "(0..4294967295)\n");
    }
}

TEST(RunCommand, RunWithoutADriverLibraryEndsWith100)
{
    test::WorkDir dir;
    Outcome outcome = runPixadj(dir, "run --ui console --driver .");
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_TRUE(contains(outcome.output, "Settings: built-in (no ./station.toml)\n")) << outcome.output;
    EXPECT_TRUE(contains(outcome.output,
                         "Driver: drivers in " + dir.path() + " (no driver library there: the run cannot bind one)\n"))
        << outcome.output;
    EXPECT_TRUE(contains(outcome.output, "Process: 1.BLACK POINT \n"
                                         "Progress: 0%\n"
                                         "\n"
                                         "*** Error Code = [100] USB Comm. DLL Load Error ***\n"
                                         "Process: 1.BLACK POINT  Error occured\n"
                                         "[END]\n"
                                         "Result: 100 USB Comm. DLL Load Error\n"))
        << outcome.output;
}

TEST(RunCommand, SaysWhichDriverItBinds)
{
    test::WorkDir dir;
    dir.write("station.toml", "stepMask = 0\n");
    Outcome outcome = runPixadj(dir, "run --ui console --driver sim --mode 2");
    EXPECT_TRUE(contains(outcome.output, "Settings: ./station.toml\n")) << outcome.output;
    EXPECT_TRUE(contains(outcome.output, "Driver: SIMULATED camera, drivers in " PIXADJ_BUILD_DIR "/drivers/sim\n"))
        << outcome.output;
}

} // namespace
} // namespace pixadj
