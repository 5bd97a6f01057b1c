// A bad day on the line: hostile settings files, scenario files and
// environment settings, each given to the real pixadj command and to a host
// of this test's own that loads the module. Whatever the input, nothing dies
// of a signal, nothing reports success, and the refusal names what was
// wrong; nothing reaches the camera's flash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/ResultCode.h"
#include "support/CaseName.h"
#include "support/LoadedModule.h"
#include "support/RecordingReader.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"
#include "tool/StationSettings.h"

namespace pixadj {
namespace {

enum class Input {
    settingsText, // station.toml holding `text`
    settingsPath, // --settings `text`
    scenarioText, // scenario.toml holding `text`
    scenarioPath, // PIXADJ_SIM_SCENARIO=`text`
    environment,  // `text` is NAME=value
};

// What the input comes to.
enum class Outcome {
    settingsRefused, // the command exits 2; a host's settings reader refuses: StartAdj is not called
    settingRefused,  // the command exits 2; StartAdj returns 0 after a message box
    driverRefuses,   // the driver refuses to open: result 100, the driver's line on standard error
};

struct HostileCase {
    const char* name;
    Input input;
    std::string text;
    Outcome outcome;
    std::string message; // in the refusal, wherever it is shown
};

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string DEEP_ARRAYS = std::string(6000, '[') + std::string(6000, ']');
const std::string DEEP_TABLES = repeated("{a=", 50000) + "1" + std::string(50000, '}');
const std::string TOO_DEEP = ": nested deeper than 32 levels";
const std::string A_GIGABYTE = "gigabyte.toml"; // made sparse by the fixture

const HostileCase HOSTILE_CASES[] = {
    {"settings arrays 6000 deep", Input::settingsText, "stepMask = 8\nblackShutter = " + DEEP_ARRAYS + "\n",
     Outcome::settingsRefused, "station.toml:2" + TOO_DEEP},
    {"settings inline tables 50000 deep", Input::settingsText, "blackShutter = " + DEEP_TABLES + "\n",
     Outcome::settingsRefused, "station.toml:1" + TOO_DEEP},
    {"settings file of a gigabyte", Input::settingsPath, A_GIGABYTE, Outcome::settingsRefused,
     A_GIGABYTE + ": larger than 262144 bytes, more than a settings file holds"},
    {"settings from /dev/zero", Input::settingsPath, "/dev/zero", Outcome::settingsRefused,
     "/dev/zero: larger than 262144 bytes"},
    {"settings percentage 1e400 with the check off", Input::settingsText,
     "blackThresholdPercent = 1e400\nblackCheckEnable = 0\n", Outcome::settingsRefused,
     "station.toml:1: key 'blackThresholdPercent': expected a finite number, found 1e400"},
    {"settings percentage -1e400", Input::settingsText, "blackCheckPercent = -1e400\n", Outcome::settingsRefused,
     "station.toml:1: key 'blackCheckPercent': expected a finite number, found -1e400"},
    {"scenario arrays 6000 deep", Input::scenarioText, "[camera]\notherEvents = " + DEEP_ARRAYS + "\n",
     Outcome::driverRefuses, "syntax error (line 2)" + TOO_DEEP},
    {"scenario inline tables 50000 deep", Input::scenarioText, "[sensor]\ngains = " + DEEP_TABLES + "\n",
     Outcome::driverRefuses, "syntax error (line 2)" + TOO_DEEP},
    {"scenario file of a gigabyte", Input::scenarioPath, A_GIGABYTE, Outcome::driverRefuses,
     "larger than 262144 bytes, more than a scenario holds"},
    {"scenario from /dev/zero", Input::scenarioPath, "/dev/zero", Outcome::driverRefuses,
     "scenario /dev/zero: larger than 262144 bytes"},
    {"time scale -1", Input::environment, "PIXADJ_TIME_SCALE=-1", Outcome::settingRefused, "PIXADJ_TIME_SCALE=\"-1\""},
    {"time scale nan", Input::environment, "PIXADJ_TIME_SCALE=nan", Outcome::settingRefused,
     "PIXADJ_TIME_SCALE=\"nan\""},
    {"time scale fast", Input::environment, "PIXADJ_TIME_SCALE=fast", Outcome::settingRefused,
     "PIXADJ_TIME_SCALE=\"fast\" is not accepted: it takes a decimal number from 0 to 100"},
    {"time scale inf", Input::environment, "PIXADJ_TIME_SCALE=inf", Outcome::settingRefused,
     "PIXADJ_TIME_SCALE=\"inf\""},
    {"time scale 1e308", Input::environment, "PIXADJ_TIME_SCALE=1e308", Outcome::settingRefused,
     "PIXADJ_TIME_SCALE=\"1e308\""},
    {"pending timeout -1", Input::environment, "PIXADJ_PENDING_TIMEOUT_MS=-1", Outcome::settingRefused,
     "PIXADJ_PENDING_TIMEOUT_MS=\"-1\" is not accepted: it takes a decimal number of milliseconds"},
    {"pending timeout of 20 digits", Input::environment, "PIXADJ_PENDING_TIMEOUT_MS=12345678901234567890",
     Outcome::settingRefused, "PIXADJ_PENDING_TIMEOUT_MS=\"12345678901234567890\""},
    {"maker name ABC", Input::environment, "PIXADJ_MAKER_NAME=ABC", Outcome::settingRefused,
     "PIXADJ_MAKER_NAME=\"ABC\" is not accepted: it takes exactly 5 printable ASCII characters"},
    {"maker name OVXIMX", Input::environment, "PIXADJ_MAKER_NAME=OVXIMX", Outcome::settingRefused,
     "PIXADJ_MAKER_NAME=\"OVXIMX\""},
    {"OS version garbage", Input::environment, "PIXADJ_OS_VERSION=garbage", Outcome::settingRefused,
     "PIXADJ_OS_VERSION=\"garbage\" is not accepted: it takes platform.major.minor"},
    {"recording script unknown", Input::environment, "PIXADJ_UI_SCRIPT=later", Outcome::settingRefused,
     "PIXADJ_UI_SCRIPT=\"later\""},
};

// Failures name the case, not its texts of many kilobytes.
void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostileInputRunTest : public test::WithCase<::testing::Test, HostileCase> {
protected:
    void SetUp() override
    {
        const HostileCase& c = GetParam();
        // A gigabyte that takes no room: a reader that reads it whole would
        // still need the gigabyte.
        dir.write(A_GIGABYTE, "");
        std::filesystem::resize_file(dir.file(A_GIGABYTE), uint64_t{1} << 30);
        // The command checks for STD.DAT before it loads the module.
        dir.copyExample("STD.DAT");
        if (c.input == Input::settingsText)
            dir.write("station.toml", c.text);
        if (c.input == Input::scenarioText)
            dir.write("scenario.toml", c.text);
    }

    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // Sets the process's environment for the host, until the test ends.
    void setEnvironment(const std::vector<std::pair<std::string, std::string>>& settings)
    {
        for (const auto& [name, value] : settings) {
            const char* before = std::getenv(name.c_str());
            saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

    // The command line's and the host's settings: the simulated camera with
    // its trace and state file in the work directory, the case's own input.
    std::vector<std::pair<std::string, std::string>> environment() const
    {
        const HostileCase& c = GetParam();
        std::vector<std::pair<std::string, std::string>> settings = {
            {"PIXADJ_TIME_SCALE", "0"},
            {"PIXADJ_SIM_TRACE", dir.file("trace.txt")},
            {"PIXADJ_SIM_STATE", dir.file("camera.state")},
        };
        if (c.input == Input::scenarioText)
            settings.emplace_back("PIXADJ_SIM_SCENARIO", dir.file("scenario.toml"));
        if (c.input == Input::scenarioPath)
            settings.emplace_back("PIXADJ_SIM_SCENARIO", c.text[0] == '/' ? c.text : dir.file(c.text));
        if (c.input == Input::environment)
            settings.emplace_back(c.text.substr(0, c.text.find('=')), c.text.substr(c.text.find('=') + 1));
        return settings;
    }

    // Nothing was flashed, and for a refusal before the run nothing reached
    // a driver at all.
    void expectCameraUntouched(bool driverCalled) const
    {
        EXPECT_FALSE(std::filesystem::exists(dir.file("camera.state")));
        EXPECT_EQ(std::filesystem::exists(dir.file("trace.txt")), driverCalled);
        if (driverCalled) {
            EXPECT_EQ(fileText(dir.file("trace.txt")), "cmd=1 status=5\n");
        }
    }

    test::WorkDir dir;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using HostileInputThroughTheCommand = HostileInputRunTest;

TEST_P(HostileInputThroughTheCommand, IsRefusedWithoutASignal)
{
    const HostileCase& c = GetParam();
    std::string command = "cd '" + dir.path() + "' && exec env -u PIXADJ_UI";
    for (const auto& [name, value] : environment())
        command.append(" ").append(name).append("='").append(value).append("'");
    command += " '" PIXADJ_BUILD_DIR "/pixadj' run --ui console";
    if (c.input == Input::settingsText)
        command += " --settings station.toml";
    if (c.input == Input::settingsPath)
        command += " --settings '" + c.text + "'";
    command += " </dev/null 2>&1";

    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, count);
    const int status = pclose(pipe);

    ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << "\n" << output;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.outcome == Outcome::driverRefuses ? 1 : 2) << output;
    EXPECT_TRUE(contains(output, c.message)) << output;
    if (c.outcome == Outcome::driverRefuses)
        EXPECT_TRUE(contains(output, "Result: 100 USB Comm. DLL Load Error\n")) << output;
    else
        EXPECT_TRUE(contains(output, "pixadj run: " + c.message)) << output;
    expectCameraUntouched(c.outcome == Outcome::driverRefuses);
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInputThroughTheCommand, ::testing::ValuesIn(HOSTILE_CASES), test::CaseName());

using HostileInputThroughAHost = HostileInputRunTest;

// The host reads its settings file as the command does and calls StartAdj
// with the record, the recording view showing what the module shows.
TEST_P(HostileInputThroughAHost, IsRefusedWithoutSuccess)
{
    const HostileCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> settings = environment();
    settings.emplace_back("PIXADJ_UI", "recording");
    settings.emplace_back("PIXADJ_UI_RECORD", dir.file("recording.txt"));
    settings.emplace_back("PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR);
    setEnvironment(settings);

    std::string error;
    std::optional<AdjustmentParams> params = tool::StationSettings::defaults();
    if (c.input == Input::settingsText)
        params = tool::StationSettings::load(dir.file("station.toml"), error);
    if (c.input == Input::settingsPath)
        params = tool::StationSettings::load(c.text[0] == '/' ? c.text : dir.file(c.text), error);

    if (c.outcome == Outcome::settingsRefused) {
        EXPECT_FALSE(params);
        EXPECT_TRUE(contains(error, c.message.substr(c.message.find(':')))) << error;
    } else {
        ASSERT_TRUE(params) << error;
        test::LoadedModule module;
        testing::internal::CaptureStderr();
        const int32_t result = module.startAdj(*params, 0, 1);
        const std::string standardError = testing::internal::GetCapturedStderr();
        const std::vector<ViewRecording> windows = test::readRecordingFile(dir.file("recording.txt"));
        ASSERT_EQ(windows.size(), 1u);
        if (c.outcome == Outcome::settingRefused) {
            EXPECT_EQ(result, RESULT_NOT_RUN);
            // The message box alone: no window was shown.
            ASSERT_EQ(windows[0].messageBoxes().size(), 1u);
            EXPECT_TRUE(contains(windows[0].messageBoxes()[0].text, c.message)) << windows[0].messageBoxes()[0].text;
            EXPECT_EQ(windows[0].caption(), "");
        } else {
            EXPECT_EQ(result, RESULT_DLL_LOAD_ERROR);
            EXPECT_TRUE(contains(standardError, c.message)) << standardError;
            EXPECT_EQ(windows[0].processLine(), "1.BLACK POINT  Error occured");
        }
    }
    expectCameraUntouched(c.outcome == Outcome::driverRefuses);
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInputThroughAHost, ::testing::ValuesIn(HOSTILE_CASES), test::CaseName());

} // namespace
} // namespace pixadj
