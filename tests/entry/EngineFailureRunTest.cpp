// A compensation whose engine cannot be built ends with 17008 before any
// camera traffic of its own, through StartAdj with the simulated camera;
// on a 32-bit host, blocks beyond the process's address space do too, and
// leave it as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Environment.h"
#include "support/CaseName.h"
#include "support/LoadedModule.h"
#include "support/RecordingReader.h"
#include "support/WorkDir.h"
#include "tool/StationSettings.h"

// The absurd detectMaxCount's list block must come back empty rather than
// end the test program in the sanitizer build.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    // The sanitizer runtime calls this hook by name at startup. With this option an allocation
    // that is too large returns null instead of aborting the process; a build without the
    // sanitizer never calls it.
    return "allocator_may_return_null=1";
}

namespace pixadj {
namespace {

struct RunCase {
    std::string name;
    std::optional<std::string> standardFile; // none: no "STD.DAT"
    uint32_t detectMaxCount;
    std::vector<std::string> boxes; // message box texts
};

// A file that cannot be opened gives an empty list, not an error; the test then stops at its body
// check assertion, since 0 is not below 0.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The engine fails in three ways: no standard file, one with unsuitable sizes, and a list block
// for 4000000000 entries. The last has a valid standard file and expects no message box, so the
// error shows only in the log.
const std::vector<RunCase> RUN_CASES = {
    {"no STD.DAT", std::nullopt, 100, {"STD.DAT file not found."}},
    {"an STD.DAT that does not suit", "X_DEVISION 1\r\nX_SIZE 100\r\n", 100, {"A value does not suit."}},
    {"an absurd detectMaxCount", "X_DEVISION 1\r\nX_SIZE 3898\r\nY_DEVISION 1\r\nY_SIZE 2614\r\n", 4000000000u, {}},
};

// Runs of the module in dir, on the simulated camera, with the recording
// view and its recording in recording.txt.
void runInDirectory(const test::WorkDir& dir)
{
    Environment::set("PIXADJ_TIME_SCALE", "0");
    Environment::set("PIXADJ_UI", "recording");
    Environment::set("PIXADJ_UI_RECORD", dir.file("recording.txt"));
    Environment::set("PIXADJ_SIM_TRACE", dir.file("trace.txt"));
    Environment::set("PIXADJ_SIM_STATE", dir.file("camera.state"));
    Environment::set("PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR);
}

class EngineRun : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the paths set for one case do not reach the next.
    void TearDown() override
    {
        for (const char* name : {"PIXADJ_UI_RECORD", "PIXADJ_SIM_TRACE", "PIXADJ_SIM_STATE", "PIXADJ_DRIVER_DIR"})
            Environment::unset(name);
    }
};

// A case in either compensation's mode.
class EngineFailureRun : public EngineRun, public ::testing::WithParamInterface<std::tuple<RunCase, int32_t>> {};

TEST_P(EngineFailureRun, EndsWith17008AndSendsNothingToTheCamera)
{
    const auto& [c, mode] = GetParam();
    test::WorkDir dir;
    runInDirectory(dir);
    if (c.standardFile)
        dir.write("STD.DAT", *c.standardFile);
    AdjustmentParams params = tool::StationSettings::defaults();
    params.detectMaxCount = c.detectMaxCount;

    int32_t result = 0;
    {
        test::LoadedModule module;
        result = module.startAdj(params, mode, 1);
    }
    EXPECT_EQ(result, 17008);

    const std::vector<ViewRecording> windows = test::readRecordingFile(dir.file("recording.txt"));
    ASSERT_EQ(windows.size(), 1u);
    std::vector<std::string> boxes;
    for (const auto& box : windows[0].messageBoxes())
        boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(contains(windows[0].logText(), "[17008]")) << windows[0].logText();

    // After the body flag is read (area 5, address 445) the camera
    // sees only the leaving of system mode and the closing.
    const std::vector<std::string> trace = readLines(dir.file("trace.txt"));
    std::size_t bodyCheck = trace.size();
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (contains(trace[i], "op=FE31 ") && contains(trace[i], "p=445,"))
            bodyCheck = i;
    }
    ASSERT_LT(bodyCheck, trace.size()) << "no body check traced";
    std::vector<std::string> after(trace.begin() + static_cast<long>(bodyCheck) + 1, trace.end());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(contains(after[0], "cmd=5 op=FC02 ")) << after[0];
    EXPECT_EQ(after[1].rfind("cmd=6 ", 0), 0u) << after[1];
    EXPECT_EQ(after[2].rfind("cmd=7 ", 0), 0u) << after[2];
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineFailureRun,
                         ::testing::Combine(::testing::ValuesIn(RUN_CASES), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<RunCase, int32_t>>& param) {
                             // The mode suffix keeps test names unique, since each case runs once
                             // in mode 0 and once in mode 1.
                             return test::caseName(std::get<0>(param.param).name) + "_mode_" +
                                    std::to_string(std::get<1>(param.param));
                         });

// The line's host is a 32-bit process: the module's blocks share its 2 GB
// with the host's. At 25,000,000 each of them fits alone, all of them do not
// (the six lists of 300 MB, the sort keys of 200 MB and the frame's 57 MB).
// The run ends with 17008; the blocks it had are given back, so that a run
// whose blocks take 1.26 GB (15,000,000) works next in the same process,
// with the same module.
TEST_F(EngineRun, BlocksBeyondTheAddressSpaceEndWith17008AndLeaveItWhole)
{
    if (sizeof(void*) > 4)
        GTEST_SKIP() << "a 64-bit process has room for these blocks";
    test::WorkDir dir;
    runInDirectory(dir);
    dir.copyExample("STD.DAT");
    AdjustmentParams params = tool::StationSettings::defaults();
    test::LoadedModule module;
    params.detectMaxCount = 25'000'000;
    EXPECT_EQ(module.startAdj(params, 0, 1), 17008);
    params.detectMaxCount = 15'000'000;
    EXPECT_EQ(module.startAdj(params, 0, 1), 1);
}

} // namespace
} // namespace pixadj
