// StartAdj through the module loaded as a host loads it, with one of the
// process's allocations failing (tests/support/AllocationFailure): whichever
// fails, in the module or in the simulated driver, the call returns a code of
// the message table (or 0), the host lives on, and the next call adjusts the
// camera as if nothing had happened. The sanitizer build adds that nothing
// leaks or is used after its release on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/ResultCode.h"
#include "support/AllocationFailure.h"
#include "support/LoadedModule.h"
#include "support/RecordingReader.h"
#include "support/SimDriverRig.h"
#include "tool/StationSettings.h"

namespace pixadj {
namespace {

using test::AllocationFailure;

// Exact frames with two defects: a short compensation 1 with a known table.
const char* const SCENARIO = R"(
[sensor]
noise = 0
shading = 0
defects = [
  { x = 1000, y = 500, kind = "dark", strength = 0.6 },
  { x = 2500, y = 1800, kind = "bright", strength = 0.5 },
]
)";

bool documented(int32_t result)
{
    return result == RESULT_NOT_RUN || std::find(std::begin(MODULE_RESULT_CODES), std::end(MODULE_RESULT_CODES),
                                                 result) != std::end(MODULE_RESULT_CODES);
}

class AllocationFailureRunTest : public ::testing::Test {
protected:
    AllocationFailureRunTest() : rig(SCENARIO)
    {
        rig.dir().copyExample("STD.DAT");
        rig.setEnvironment("PIXADJ_UI", "recording");
        rig.setEnvironment("PIXADJ_UI_RECORD", rig.dir().file("recording.txt"));
        rig.setEnvironment("PIXADJ_SIM_TRACE", "");
        rig.setEnvironment("PIXADJ_TIME_SCALE", "0");
    }

    // One call with the nth allocation failing (every one from the nth on
    // when persistent); the recording of its window.
    int32_t callFailing(uint64_t nth, bool persistent = false)
    {
        std::remove(rig.dir().file("recording.txt").c_str());
        // The driver's line for each command that failed inside it.
        testing::internal::CaptureStderr();
        AllocationFailure::arm(nth, persistent);
        const int32_t result = module.startAdj(params, mode, 1);
        AllocationFailure::disarm();
        (void)testing::internal::GetCapturedStderr();
        return result;
    }

    // The allocations of one call in which none fails.
    uint64_t allocationsOfACall()
    {
        EXPECT_EQ(callFailing(UINT64_MAX), RESULT_OK);
        return AllocationFailure::counted();
    }

    // Whether the window of the last call showed 17008 in its log; before
    // the window is made (StartAdj's own firewall) there is none.
    bool memoryErrorShown() const
    {
        if (!std::filesystem::exists(rig.dir().file("recording.txt")))
            return false;
        const std::vector<ViewRecording> windows = test::readRecordingFile(rig.dir().file("recording.txt"));
        return !windows.empty() &&
               windows.back().logText().find("*** Error Code = [17008] Get PC Memory Error ***") != std::string::npos;
    }

    std::string stateFile() const
    {
        std::ifstream in(rig.dir().file("state.bin"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    test::SimDriverRig rig;
    test::LoadedModule module;
    AdjustmentParams params = tool::StationSettings::defaults();
    int32_t mode = 0;
};

// A call that opens the camera, checks its body and closes it again: each of
// its allocations fails in turn, then every one from there on.
TEST_F(AllocationFailureRunTest, EveryAllocationOfACallWithoutCompensation)
{
    // The camera's defaults: no scenario's parsing among the allocations.
    rig.writeScenario("");
    params.stepMask = 0;
    mode = 2;
    const uint64_t total = allocationsOfACall();
    ASSERT_GT(total, 20u);
    std::set<int32_t> results;
    bool memoryErrorInTheLog = false;
    for (uint64_t nth = 1; nth <= total; ++nth) {
        for (bool persistent : {false, true}) {
            const int32_t result = callFailing(nth, persistent);
            EXPECT_TRUE(AllocationFailure::failed()) << nth;
            EXPECT_TRUE(documented(result)) << "allocation " << nth << " gave " << result;
            results.insert(result);
            memoryErrorInTheLog |= result == RESULT_PC_MEMORY_ERROR && memoryErrorShown();
            ASSERT_EQ(callFailing(UINT64_MAX), RESULT_OK) << "the call after allocation " << nth << " failed";
        }
    }
    // Failures inside the module end the call with 17008, shown as any
    // failure is; inside the driver, with the code of the step whose
    // command failed.
    EXPECT_TRUE(results.count(RESULT_PC_MEMORY_ERROR));
    EXPECT_TRUE(memoryErrorInTheLog);
    EXPECT_TRUE(results.count(RESULT_DLL_LOAD_ERROR));
}

// A whole compensation 1: allocations spread over the run fail; the run
// ends with a documented code, and the next run flashes the table of a run
// that never saw a failure.
TEST_F(AllocationFailureRunTest, AllocationsAcrossACompensationRun)
{
    const uint64_t total = allocationsOfACall();
    const std::string cleanTable = stateFile();
    ASSERT_FALSE(cleanTable.empty());
    constexpr uint64_t SAMPLES = 12;
    for (uint64_t sample = 0; sample < SAMPLES; ++sample) {
        const uint64_t nth = 1 + sample * (total - 1) / (SAMPLES - 1);
        const int32_t result = callFailing(nth);
        EXPECT_TRUE(documented(result)) << "allocation " << nth << " gave " << result;
        ASSERT_EQ(callFailing(UINT64_MAX), RESULT_OK) << "the run after allocation " << nth << " failed";
        EXPECT_EQ(stateFile(), cleanTable) << nth;
    }
}

} // namespace
} // namespace pixadj
