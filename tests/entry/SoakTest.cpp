#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ResultCode.h"
#include "support/LoadedLibraries.h"
#include "support/LoadedModule.h"
#include "support/ProcessResources.h"
#include "support/SmallCameraRig.h"
#include "tool/StationSettings.h"

namespace pixadj {
namespace {

// Many calls of StartAdj in one process, as a line's host makes them, against
// the small simulated camera: both compensations, clean and failed in
// different places, in turn. After every call no driver library is left
// loaded, and after every call of the second round on no more descriptors
// (on Windows, handles) are open than after the first round: the system's
// own libraries open a few for good at their first use (Wine does at the
// first run of a compensation and of a message box). The resident
// memory (the working set) after the last call stays within a small margin of
// that after the tenth.
//
// The suite runs 30 calls; PIXADJ_SOAK_CALLS sets another number (the long
// soak: PIXADJ_SOAK_CALLS=500). The figures are printed at the end.

struct SoakCall {
    const char* name;
    int32_t mode;
    const char* faults;
    ResultCode result;
};

const SoakCall CALLS[] = {
    {"compensation 1", 0, "", 1},
    {"compensation 2", 1, "", 1},
    {"area 3 write refused", 0, "[[faults]]\noperation = 0xFD19\nuse = 2\nresponse = 0x2002\n", 134},
    {"table read-back never ends", 1, "[[faults]]\noperation = 0xFE19\nuse = 1\npending = \"never\"\n", 135},
    {"picture transfer never ends", 0, "[[faults]]\noperation = 0x1009\nuse = 1\npending = \"never\"\n", 170},
    {"event fetch fails", 1, "[[faults]]\noperation = 0x90C7\nuse = 2\nstatus = 5\n", 170},
    {"device does not open", 0, "[[faults]]\ncommand = 4\nstatus = 5\n", 103},
    {"body flag unreadable", 1, "[[faults]]\noperation = 0xFE31\nresponse = 0x2002\n", 143},
    {"ISO refused", 1, "[[faults]]\noperation = 0x1016\nuse = 3\nresponse = 0x2002\n", 169},
    {"open and close only", 2, "", 1},
};

constexpr uint64_t MEMORY_MARGIN_BYTES = 8u << 20;

// The address sanitizer keeps freed memory resident in its quarantine (up to
// 256 MiB), so resident memory says nothing there; its leak checker judges
// the soak instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool RESIDENT_MEMORY_TELLS = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool RESIDENT_MEMORY_TELLS = false;
#else
constexpr bool RESIDENT_MEMORY_TELLS = true;
#endif
#else
constexpr bool RESIDENT_MEMORY_TELLS = true;
#endif
constexpr int MEASURED_AFTER = 10;

bool driverLoaded()
{
    const std::vector<std::string> libraries = test::LoadedLibraries::paths();
    return std::any_of(libraries.begin(), libraries.end(),
                       [](const std::string& path) { return path.find("OvxPTP") != std::string::npos; });
}

int soakCalls()
{
    const char* configured = std::getenv("PIXADJ_SOAK_CALLS");
    const int calls = configured ? std::atoi(configured) : 30;
    const int least = std::max(MEASURED_AFTER, static_cast<int>(std::size(CALLS))) + 1;
    return calls > least ? calls : least;
}

TEST(SoakTest, RepeatedCallsLeaveNothingBehind)
{
    test::SmallCameraRig camera;
    AdjustmentParams params = tool::StationSettings::defaults();
    params.blackExposureCount = 1;
    params.whiteExposureCount = 1;
    // Mode 2 takes the record's mask: no compensation step.
    params.stepMask = 0;
    // Thousands of lines over a long soak: no trace.
    camera.rig.setEnvironment("PIXADJ_SIM_TRACE", "");
    test::LoadedModule module;

    std::size_t handles = 0;
    ASSERT_FALSE(driverLoaded());
    const int calls = soakCalls();
    const auto firstRound = static_cast<int>(std::size(CALLS));
    uint64_t measured = 0;
    uint64_t highest = 0;
    for (int n = 1; n <= calls; ++n) {
        const SoakCall& call = CALLS[(n - 1) % std::size(CALLS)];
        SCOPED_TRACE("call " + std::to_string(n) + ": " + call.name);
        camera.useFaults(call.faults);

        ASSERT_EQ(module.startAdj(params, call.mode, n % 2), call.result);
        ASSERT_FALSE(driverLoaded());
        if (n == firstRound) {
            handles = test::ProcessResources::openHandles();
        } else if (n > firstRound) {
            ASSERT_EQ(test::ProcessResources::openHandles(), handles);
        }

        const uint64_t resident = test::ProcessResources::residentBytes();
        highest = std::max(highest, resident);
        if (n == MEASURED_AFTER)
            measured = resident;
    }
    const uint64_t last = test::ProcessResources::residentBytes();
    const auto mib = [](uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; };
    std::printf("soak: %d calls; resident memory after call %d: %.1f MiB, after the last: %.1f MiB (highest %.1f MiB); "
                "open descriptors or handles %zu after every call from the first round on\n",
                calls, MEASURED_AFTER, mib(measured), mib(last), mib(highest), handles);
    if (RESIDENT_MEMORY_TELLS) {
        EXPECT_LE(last, measured + MEMORY_MARGIN_BYTES);
    }
}

} // namespace
} // namespace pixadj
