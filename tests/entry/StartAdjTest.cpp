#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "support/CaseName.h"
#include "support/LoadedModule.h"
#include "support/RecordingReader.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"
#include "tool/StationSettings.h"
#include "ui/ProgressDialog.h"

namespace pixadj {
namespace {

// StartAdj through the module loaded by the system's loader, as a host calls
// it: the recording view (PIXADJ_UI=recording) writes each window to a file,
// and the simulated camera's driver traces every command it receives.
//
// A window closed before its first timer tick returns
// RESULT_NOT_RUN, 0: the run has not started, so there is no
// code of a step to give.
class StartAdjTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Environment::set("PIXADJ_TIME_SCALE", "0");
        Environment::set("PIXADJ_UI", "recording");
        Environment::set("PIXADJ_UI_RECORD", dir.file("recording.txt"));
        Environment::set("PIXADJ_SIM_TRACE", dir.file("trace.txt"));
        Environment::set("PIXADJ_SIM_STATE", dir.file("camera.state"));
        Environment::set("PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR);
        Environment::unset("PIXADJ_UI_SCRIPT");
        Environment::unset("PIXADJ_SIM_SCENARIO");
        Environment::unset("PIXADJ_OS_VERSION");
    }

    void TearDown() override
    {
        for (const char* name : {"PIXADJ_UI_RECORD", "PIXADJ_UI_SCRIPT", "PIXADJ_SIM_TRACE", "PIXADJ_SIM_STATE",
                                 "PIXADJ_SIM_SCENARIO", "PIXADJ_DRIVER_DIR"})
            Environment::unset(name);
    }

    void useScenario(const std::string& toml)
    {
        dir.write("scenario.toml", toml);
        Environment::set("PIXADJ_SIM_SCENARIO", dir.file("scenario.toml"));
    }

    // A driver directory without a driver library.
    void withoutDriver() { Environment::set("PIXADJ_DRIVER_DIR", dir.path()); }

    std::vector<ViewRecording> windows() const { return test::readRecordingFile(dir.file("recording.txt")); }

    // The lines of the driver's trace; none when nothing reached a driver.
    std::vector<std::string> trace() const
    {
        std::ifstream file(dir.file("trace.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    bool traceHasOperation(const std::string& operation) const
    {
        for (const std::string& line : trace()) {
            if (line.find("op=" + operation + " ") != std::string::npos)
                return true;
        }
        return false;
    }

    test::WorkDir dir;
    AdjustmentParams params = tool::StationSettings::defaults();
};

const std::string ERROR_LINE_100 = "\r\n*** Error Code = [100] USB Comm. DLL Load Error ***\r\n";
const std::string COMPENSATION_1 = " Pixel defective compensation 1\r\n";
const std::string COMPENSATION_2 = " Pixel defective compensation 2\r\n";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct Call {
    int32_t mode;
    int32_t englishTexts;
};

struct TitleCase {
    const char* name;
    std::vector<Call> calls;
    // The process line of the last call.
    const char* processLine;
};

const TitleCase TITLE_CASES[] = {
    {"mode 0 in English", {{0, 1}}, "1.BLACK POINT  Error occured"},
    {"mode 0 in Japanese", {{0, 0}}, "1.黒点補正  エラー発生"},
    {"mode 1 in English", {{1, 1}}, "2.WHITE POINT  Error occured"},
    {"mode 1 in Japanese", {{1, 0}}, "2.白点補正  エラー発生"},
    {"mode 2 as the first call: no title", {{2, 1}}, " Error occured"},
    {"mode -1 as the first call", {{-1, 0}}, " エラー発生"},
    {"mode 2 keeps the title of mode 1", {{1, 1}, {2, 1}}, "2.WHITE POINT  Error occured"},
    {"the kept title keeps its language", {{0, 0}, {7, 1}}, "1.黒点補正  Error occured"},
    {"mode 0 after mode 1 takes its own title", {{1, 1}, {0, 1}}, "1.BLACK POINT  Error occured"},
};

using StartAdjTitle = test::WithCase<StartAdjTest, TitleCase>;

// Which title each mode leaves on the process line, and what carries over
// from one call to the next; without a driver every run ends with 100.
TEST_P(StartAdjTitle, TheModeDecidesTheTitle)
{
    const TitleCase& c = GetParam();
    withoutDriver();
    test::LoadedModule module;
    for (const Call& call : c.calls)
        EXPECT_EQ(module.startAdj(params, call.mode, call.englishTexts), 100);
    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), c.calls.size());
    EXPECT_EQ(shown.back().processLine(), c.processLine);
    EXPECT_EQ(shown.back().logText(), ERROR_LINE_100);
}

INSTANTIATE_TEST_SUITE_P(Calls, StartAdjTitle, ::testing::ValuesIn(TITLE_CASES), test::CaseName());

TEST_F(StartAdjTest, DriverLibraryThatCannotBeLoaded)
{
    withoutDriver();
    test::LoadedModule module;
    EXPECT_EQ(module.startAdj(params, 0, 1), 100);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    const ViewRecording& window = shown[0];
    EXPECT_EQ(window.caption(), "T740 ImageAdjustment software");
    EXPECT_EQ(window.processLine(), "1.BLACK POINT  Error occured");
    EXPECT_EQ(window.logText(), ERROR_LINE_100);
    EXPECT_TRUE(window.messageBoxes().empty());
    EXPECT_TRUE(window.closed());
    // END is disabled from the run's first repaint until the outcome is
    // shown, and the last repaint shows the whole log scrolled to its end.
    const std::vector<ViewRecording::Repaint>& repaints = window.repaints();
    ASSERT_GE(repaints.size(), 2u);
    EXPECT_TRUE(repaints.front().endEnabled);
    for (std::size_t i = 1; i < repaints.size(); ++i)
        EXPECT_FALSE(repaints[i].endEnabled) << i;
    EXPECT_EQ(repaints.back().logText(), ERROR_LINE_100);
    EXPECT_EQ(repaints.back().firstVisibleLine, repaints.back().logLineCount - 1);
    EXPECT_TRUE(window.endEnabled());
    EXPECT_TRUE(trace().empty());
}

struct ClosingCase {
    const char* name;
    const char* script; // PIXADJ_UI_SCRIPT
};

const ClosingCase CLOSING_CASES[] = {
    {"END", "end-before-timer"},
    {"Enter", "enter-before-timer"},
    {"close box", "close-before-timer"},
};

using StartAdjClosing = test::WithCase<StartAdjTest, ClosingCase>;

// Closed within the first 200 ms: the timer never ticks, no camera traffic,
// the fixed result.
TEST_P(StartAdjClosing, WindowClosedBeforeTheFirstTick)
{
    Environment::set("PIXADJ_UI_SCRIPT", GetParam().script);
    test::LoadedModule module;

    EXPECT_EQ(module.startAdj(params, 0, 1), RESULT_NOT_RUN);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].closed());
    EXPECT_EQ(shown[0].processLine(), "1.BLACK POINT ");
    EXPECT_EQ(shown[0].logText(), "");
    for (const ViewRecording::TimerEvent& event : shown[0].timerEvents())
        EXPECT_NE(event.action, ViewRecording::TimerAction::Tick);
    EXPECT_TRUE(trace().empty());
}

INSTANTIATE_TEST_SUITE_P(Operator, StartAdjClosing, ::testing::ValuesIn(CLOSING_CASES), test::CaseName());

// --- With the simulated camera ----------------------------------------------

TEST_F(StartAdjTest, NeitherCompensationBit)
{
    params.stepMask = 0x0007;
    test::LoadedModule module;
    EXPECT_EQ(module.startAdj(params, 2, 1), 1);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].processLine(), " FINISHED WITH NO ERROR.");
    EXPECT_EQ(shown[0].logText(), "");
    // Opened, checked the body, left the system mode, closed.
    EXPECT_TRUE(traceHasOperation("FC01"));
    EXPECT_TRUE(traceHasOperation("FE31"));
    EXPECT_TRUE(traceHasOperation("FC02"));
    ASSERT_FALSE(trace().empty());
    EXPECT_EQ(trace().back().rfind("cmd=7", 0), 0u);
}

TEST_F(StartAdjTest, BodyFlagSetStopsTheRun)
{
    useScenario("[camera]\nbodyFlag = 0x80\n");
    dir.copyExample("STD.DAT");
    test::LoadedModule module;
    EXPECT_EQ(module.startAdj(params, 0, 0), 11007);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].processLine(), "1.黒点補正  エラー発生");
    EXPECT_EQ(shown[0].logText(), "\r\n*** Error Code = [11007] God Body Error ***\r\n");
    // Nothing was written to the camera.
    EXPECT_FALSE(traceHasOperation("FD19"));
    EXPECT_FALSE(traceHasOperation("FD31"));
    EXPECT_TRUE(traceHasOperation("FC02"));
}

struct OpeningCase {
    const char* name;
    const char* scenario;
    ResultCode result;
    const char* errorLine;
};

const OpeningCase OPENING_CASES[] = {
    {"driver refuses to open", "[[faults]]\ncommand = 1\nstatus = 5\n", 100, "[100] USB Comm. DLL Load Error"},
    {"no device attached", "devices = []\n", 102, "[102] USB Comm. GetDeviceInfo command Error"},
    {"device information fails", "[[devices]]\nfailInfo = true\n", 102, "[102] USB Comm. GetDeviceInfo command Error"},
    {"device does not open", "[[faults]]\ncommand = 4\nstatus = 5\n", 103, "[103] USB Comm. OpenSession command Error"},
    {"SystemIn refused", "[[faults]]\noperation = 0xFC01\nresponse = 0x2002\n", 131,
     "[131] USB Comm. SystemIn command Error"},
    {"body flag unreadable", "[[faults]]\noperation = 0xFE31\nresponse = 0x2002\n", 143,
     "[143] USB Comm. RAM Config Read command Error"},
};

using StartAdjOpening = test::WithCase<StartAdjTest, OpeningCase>;

// Each failure of opening the link and checking the body gives its code; once
// the driver was bound, the camera is asked to leave its system mode and the
// link is closed, and after a failed bind nothing more is sent.
TEST_P(StartAdjOpening, OpeningAndBodyCheckFailures)
{
    const OpeningCase& c = GetParam();
    useScenario(c.scenario);
    test::LoadedModule module;

    EXPECT_EQ(module.startAdj(params, 1, 1), c.result);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].processLine(), "2.WHITE POINT  Error occured");
    EXPECT_EQ(shown[0].logText(), std::string("\r\n*** Error Code = ") + c.errorLine + " ***\r\n");
    EXPECT_FALSE(contains(shown[0].logText(), COMPENSATION_2));
    std::vector<std::string> lines = trace();
    ASSERT_FALSE(lines.empty());
    if (c.result == 100) {
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("cmd=1 ", 0), 0u);
    } else {
        EXPECT_EQ(lines.back().rfind("cmd=7 ", 0), 0u) << lines.back();
    }
    EXPECT_EQ(traceHasOperation("FC02"), c.result != 100);
}

INSTANTIATE_TEST_SUITE_P(Faults, StartAdjOpening, ::testing::ValuesIn(OPENING_CASES), test::CaseName());

// A whole compensation 1 on the simulated camera, as the window shows it.
TEST_F(StartAdjTest, WholeCompensationRun)
{
    dir.copyExample("STD.DAT");
    params.blackExposureCount = 1;
    test::LoadedModule module;
    EXPECT_EQ(module.startAdj(params, 0, 1), 1);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    const ViewRecording& window = shown[0];
    EXPECT_EQ(window.processLine(), "1.BLACK POINT  FINISHED WITH NO ERROR.");
    EXPECT_TRUE(window.logText().starts_with("\r\n" + COMPENSATION_1)) << window.logText();
    EXPECT_TRUE(contains(window.logText(), " Pixel defective total = ")) << window.logText();
    const std::vector<ViewRecording::Repaint>& repaints = window.repaints();
    ASSERT_GT(repaints.size(), 10u);
    for (std::size_t i = 1; i < repaints.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(repaints[i].endEnabled);
        // The log only grows during the run, and what it showed is kept.
        EXPECT_TRUE(window.logText().starts_with(repaints[i].logText()));
    }
    // The bar ends at the run's last progress, not at the 0 set after it.
    EXPECT_EQ(repaints.back().progressPosition, 100);
    EXPECT_EQ(repaints.back().logText(), window.logText());
    EXPECT_EQ(repaints.back().firstVisibleLine, repaints.back().logLineCount - 1);
    EXPECT_TRUE(window.endEnabled());
    EXPECT_TRUE(window.closed());
}

struct StepCase {
    const char* name;
    int32_t mode;
    uint8_t adjustKind;
    uint16_t stepMask;
    bool areaFile;
    ResultCode result;
    bool compensation1;
    bool compensation2;
};

const StepCase STEP_CASES[] = {
    {"mode 0 ignores the record's kind and mask", 0, 1, 0x001F, false, 17008, true, false},
    {"mode 1", 1, 0, 0x0008, false, 17008, false, true},
    {"mode 2, both bits, compensation 1 fails", 2, 0, 0x0018, false, 17008, true, false},
    {"mode 2, bit 4 only", 2, 1, 0x0017, false, 17008, false, true},
    {"mode 2, both bits, both pass", 2, 0, 0x0018, true, 1, true, true},
};

using StartAdjSteps = test::WithCase<StartAdjTest, StepCase>;

// Which compensation steps run. Without "STD.DAT" a compensation step fails
// at once with 17008, which also shows that the sequence stops there.
TEST_P(StartAdjSteps, TheModeDecidesTheSteps)
{
    const StepCase& c = GetParam();
    if (c.areaFile)
        dir.copyExample("STD.DAT");
    // No exposures and no release checks: the steps write the tables only.
    params.adjustKind = c.adjustKind;
    params.stepMask = c.stepMask;
    params.blackExposureCount = 0;
    params.blackCheckEnable = 0;
    params.whiteExposureCount = 0;
    params.whiteCheckEnable = 0;
    test::LoadedModule module;

    EXPECT_EQ(module.startAdj(params, c.mode, 1), c.result);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(contains(shown[0].logText(), COMPENSATION_1), c.compensation1);
    EXPECT_EQ(contains(shown[0].logText(), COMPENSATION_2), c.compensation2);
    // The missing area file's message box went to the window's view.
    EXPECT_EQ(shown[0].messageBoxes().size(), c.areaFile ? 0u : 1u);
    std::string outcome = c.result == 1 ? " FINISHED WITH NO ERROR." : " Error occured";
    EXPECT_TRUE(shown[0].processLine().ends_with(outcome)) << shown[0].processLine();
}

INSTANTIATE_TEST_SUITE_P(Modes, StartAdjSteps, ::testing::ValuesIn(STEP_CASES), test::CaseName());

// The second call starts with the progress of the first: its bar shows that
// value from the first paint until the compensation step resets it.
TEST_F(StartAdjTest, SecondCallStartsWithThePreviousProgress)
{
    test::LoadedModule module;
    EXPECT_EQ(module.startAdj(params, 0, 1), 17008);
    EXPECT_EQ(module.startAdj(params, 0, 1), 17008);

    std::vector<ViewRecording> shown = windows();
    ASSERT_EQ(shown.size(), 2u);
    int last = shown[0].repaints().back().progressPosition;
    EXPECT_GT(last, 0);
    EXPECT_EQ(shown[1].repaints().front().progressPosition, last);
}

} // namespace
} // namespace pixadj
