#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/CaseName.h"
#include "support/ShellLine.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

using Outcome = test::ShellOutcome;

// Runs the pixadj command of the build tree in dir with the arguments and
// the environment settings before it, no terminal.
Outcome runPixadj(const test::WorkDir& dir, const std::string& arguments, const std::string& environment = "")
{
    return test::runShellLine(dir.path(), environment + " \"$PIXADJ\" " + arguments);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct CommandCase {
    const char* arguments;
    int exitStatus;
    const char* output; // found in what the command printed
};

const CommandCase USAGE_CASES[] = {
    {"explain 17003", 0, "17003: Defect Double Data  Error\n"},
    {"explain 1", 0, "1: No Error\n"},
    {"explain 0", 0, "0: window closed before its run started\n"},
    {"explain 99", 1, "99: not in the message table\n"},
    {"explain", 2, "pixadj explain: CODE is required\nusage: pixadj explain [OPTIONS] CODE\n"},
    {"explain 12x", 2, "pixadj explain: Could not convert: CODE = 12x\nusage: pixadj explain"},
    {"run --mode x", 2, "pixadj run: --mode: takes a 32-bit integer, not 'x'\nusage: pixadj run [OPTIONS]\n"},
    {"run --mode 4294967296", 2, "pixadj run: --mode: takes a 32-bit integer, not '4294967296'\n"},
    {"run --lang de", 2, "pixadj run: --lang: takes en or ja, not 'de'\n"},
    {"run --ui gtk", 2, "pixadj run: --ui: takes auto, console or qt, not 'gtk'\n"},
    {"run --colour", 2, "pixadj run: The following argument was not expected: --colour\n"},
    {"run --settings", 2, "pixadj run: --settings: 1 required FILE missing\n"},
    {"run --driver /no/such/dir", 2, "pixadj run: --driver /no/such/dir: no such directory\n"},
    {"", 2, "pixadj: A subcommand is required\n\nusage: pixadj [OPTIONS] SUBCOMMAND\n"},
    {"frobnicate", 2, "pixadj: unknown command 'frobnicate'\n"},
    {"sim list", 2, "pixadj sim: unknown command 'list'\nusage: pixadj sim [OPTIONS] SUBCOMMAND\n"},
    {"--help", 0, "usage: pixadj [OPTIONS] SUBCOMMAND\n"},
    {"run --help", 0, "usage: pixadj run [OPTIONS]\n"},
    {"sim dump -h", 0, "usage: pixadj sim dump [OPTIONS]\n"},
};

class RunCommandUsage : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RunCommandUsage, ExplainAndUsage)
{
    const CommandCase& c = GetParam();
    test::WorkDir dir;
    Outcome outcome = runPixadj(dir, c.arguments);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_TRUE(contains(outcome.all(), c.output)) << outcome.all();
}

// Named after the command line.
INSTANTIATE_TEST_SUITE_P(Arguments, RunCommandUsage, ::testing::ValuesIn(USAGE_CASES),
                         [](const ::testing::TestParamInfo<CommandCase>& param) {
                             return test::caseName(*param.param.arguments ? param.param.arguments : "no arguments");
                         });

TEST(RunCommand, VersionNamesTheCommandAndTheModuleItLoads)
{
    test::WorkDir dir;
    Outcome outcome = runPixadj(dir, "--version");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out,
              "pixadj " PIXADJ_VERSION "\nmodule " PIXADJ_VERSION " (" PIXADJ_BUILD_DIR "/libpixadj.so.1)\n");
    EXPECT_EQ(outcome.err, "");
}

TEST(RunCommand, ExplainAsJson)
{
    test::WorkDir dir;
    for (const auto& [arguments, expected] :
         {std::pair{"explain 17003 --json", R"({"result": 17003, "message": "Defect Double Data  Error"})"},
          std::pair{"explain --json 0", R"({"result": 0, "message": "window closed before its run started"})"},
          std::pair{"explain 99 --json", R"({"result": 99, "message": null})"}}) {
        SCOPED_TRACE(arguments);
        Outcome outcome = runPixadj(dir, arguments);
        EXPECT_EQ(nlohmann::json::parse(outcome.out, nullptr, false), nlohmann::json::parse(expected)) << outcome.out;
    }
}

TEST(RunCommand, BadSettingsFileStopsBeforeTheRun)
{
    test::WorkDir dir;
    dir.write("station.toml", "machineNumber = 1\nblackShutter = -8000\n");
    for (const char* arguments : {"run --ui console", "run --ui console --settings station.toml"}) {
        SCOPED_TRACE(arguments);
        Outcome outcome = runPixadj(dir, arguments);
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.all(), "pixadj run: station.toml:2: key 'blackShutter': -8000 is out of range "
                                 "(0..4294967295)\n");
    }
}

TEST(RunCommand, RunWithoutADriverLibraryEndsWith100)
{
    test::WorkDir dir;
    dir.copyExample("STD.DAT");
    Outcome outcome = runPixadj(dir, "run --ui console --driver .");
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_TRUE(contains(outcome.out, "Settings: built-in (no ./station.toml)\n")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out,
                         "Driver: drivers in " + dir.path() + " (no driver library there: the run cannot bind one)\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "Process: 1.BLACK POINT \n"
                                      "Progress: 0%\n"
                                      "\n"
                                      "*** Error Code = [100] USB Comm. DLL Load Error ***\n"
                                      "Process: 1.BLACK POINT  Error occured\n"
                                      "[END]\n"
                                      "Result: 100 USB Comm. DLL Load Error\n"))
        << outcome.out;
}

TEST(RunCommand, SaysWhichDriverItBinds)
{
    test::WorkDir dir;
    dir.write("station.toml", "stepMask = 0\n");
    Outcome outcome = runPixadj(dir, "run --ui console --driver sim --mode 2");
    EXPECT_TRUE(contains(outcome.out, "Settings: ./station.toml\n")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "Driver: SIMULATED camera, drivers in " PIXADJ_BUILD_DIR "/drivers/sim\n"))
        << outcome.out;
}

enum class StandardFile {
    Missing,
    Directory,
    Present
};

struct StandardFileCase {
    const char* name;
    StandardFile standardFile;
    const char* settings; // station.toml
    const char* arguments;
    int exitStatus;
    const char* refusal; // the one line on standard error before the run; empty: the run goes on
};

// A run that compensates is refused before the module loads when STD.DAT is
// not in the working directory or cannot be read; a run that only checks
// the body does not read it. A missing one is pointed at the examples'
// copy: from a build tree, the source tree's (the installed command's is
// tests/install/InstalledHost.sh's).
const StandardFileCase STANDARD_FILE_CASES[] = {
    {"compensation 1 without it", StandardFile::Missing, "", "--mode 0", 2,
     "pixadj run: STD.DAT, the area standard file, is not in the working directory DIR (" PIXADJ_SOURCE_DIR
     "/examples/STD.DAT holds the standard grid)\n"},
    {"compensation 2 without it", StandardFile::Missing, "", "--mode 1", 2,
     "pixadj run: STD.DAT, the area standard file, is not in the working directory DIR (" PIXADJ_SOURCE_DIR
     "/examples/STD.DAT holds the standard grid)\n"},
    {"both by the record's stepMask", StandardFile::Missing, "stepMask = 24\n", "--mode 2", 2,
     "pixadj run: STD.DAT, the area standard file, is not in the working directory DIR (" PIXADJ_SOURCE_DIR
     "/examples/STD.DAT holds the standard grid)\n"},
    {"a directory in its place", StandardFile::Directory, "", "--mode 0", 2,
     "pixadj run: STD.DAT in the working directory DIR cannot be read\n"},
    {"only the body checked", StandardFile::Missing, "stepMask = 0\n", "--mode 2", 0, ""},
    {"the example's", StandardFile::Present, "stepMask = 0\n", "--mode 2", 0, ""},
};

class RunCommandStandardFile : public ::testing::TestWithParam<StandardFileCase> {};

TEST_P(RunCommandStandardFile, IsCheckedBeforeTheModuleLoads)
{
    const StandardFileCase& c = GetParam();
    test::WorkDir dir;
    if (c.standardFile == StandardFile::Directory)
        std::filesystem::create_directory(dir.file("STD.DAT"));
    if (c.standardFile == StandardFile::Present)
        dir.copyExample("STD.DAT");
    dir.write("station.toml", c.settings);
    Outcome outcome = runPixadj(dir, std::string("run --ui console --driver sim ") + c.arguments);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    std::string refusal = c.refusal;
    if (const std::string::size_type at = refusal.find("DIR"); at != std::string::npos)
        refusal.replace(at, 3, dir.path());
    EXPECT_EQ(outcome.err, refusal);
    // Refused: the module never showed its window.
    EXPECT_EQ(contains(outcome.out, "Process: "), refusal.empty()) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, RunCommandStandardFile, ::testing::ValuesIn(STANDARD_FILE_CASES), test::CaseName());

TEST(RunCommand, AWindowClosedBeforeItsRunSaysSo)
{
    test::WorkDir dir;
    dir.copyExample("STD.DAT");
    Outcome outcome = runPixadj(dir, "run --mode 0", "PIXADJ_UI=recording PIXADJ_UI_SCRIPT=close-before-timer");
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_TRUE(contains(outcome.out, "\nResult: 0 window closed before its run started\n")) << outcome.out;
}

struct JsonCase {
    const char* name;
    const char* settings; // station.toml
    const char* arguments;
    const char* environment;
    int result;
    nlohmann::ordered_json message;
    std::string processLine;
};

const JsonCase JSON_CASES[] = {
    {"no camera", "", "--mode 0 --ui console",
     "PIXADJ_SIM_SCENARIO='" PIXADJ_SOURCE_DIR "/examples/scenarios/no-device.toml'", 102,
     "USB Comm. GetDeviceInfo command Error", "1.BLACK POINT  Error occured"},
    {"no camera in Japanese", "", "--mode 1 --lang ja --ui console",
     "PIXADJ_SIM_SCENARIO='" PIXADJ_SOURCE_DIR "/examples/scenarios/no-device.toml'", 102,
     "USB Comm. GetDeviceInfo command Error", "2.白点補正  エラー発生"},
    {"the body checked only", "stepMask = 0\n", "--mode 2 --ui console", "", 1, "No Error", " FINISHED WITH NO ERROR."},
    {"closed before its run", "", "--mode 0", "PIXADJ_UI=recording PIXADJ_UI_SCRIPT=close-before-timer", 0,
     "window closed before its run started", "1.BLACK POINT "},
};

class RunCommandJson : public ::testing::TestWithParam<JsonCase> {};

// The outcome as one object on standard output; what the terminal view shows
// goes to standard error, and its last process line is the object's.
TEST_P(RunCommandJson, PrintsTheOutcomeAsOneObject)
{
    const JsonCase& c = GetParam();
    test::WorkDir dir;
    dir.copyExample("STD.DAT");
    dir.write("station.toml", c.settings);
    Outcome outcome = runPixadj(dir, std::string("run --json --driver sim ") + c.arguments, c.environment);
    EXPECT_EQ(outcome.exitStatus, c.result == 1 ? 0 : 1);

    ASSERT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "one line: " << outcome.out;
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(outcome.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << outcome.out;
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"result", "message", "processLine", "durationSeconds", "driver"}));
    EXPECT_EQ(json["result"], c.result);
    EXPECT_EQ(json["message"], c.message);
    EXPECT_EQ(json["processLine"], c.processLine);
    EXPECT_TRUE(json["durationSeconds"].is_number() && json["durationSeconds"] >= 0) << json["durationSeconds"];
    EXPECT_EQ(json["driver"],
              nlohmann::ordered_json({{"choice", "sim"}, {"directory", PIXADJ_BUILD_DIR "/drivers/sim"}}));

    EXPECT_TRUE(contains(outcome.err, "Driver: SIMULATED camera, drivers in ")) << outcome.err;
    if (contains(c.arguments, "--ui console")) {
        const std::string::size_type last = outcome.err.rfind("Process: ");
        ASSERT_NE(last, std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.substr(last, outcome.err.find('\n', last) - last), "Process: " + c.processLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunCommandJson, ::testing::ValuesIn(JSON_CASES), test::CaseName());

} // namespace
} // namespace pixadj
