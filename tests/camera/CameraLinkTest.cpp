// Driver binding, device selection, the session and the pending wait, against
// the simulated driver library loaded through the loader.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraLink.h"
#include "camera/DriverSession.h"
#include "ovx/driver.h"
#include "ovx/ptp.h"
#include "platform/LibraryLoader.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/LoadedLibraries.h"
#include "support/SimDriverRig.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

using test::FakeClock;
using test::SimDriverRig;
using test::TraceLine;

std::vector<int> commands(const std::vector<TraceLine>& lines)
{
    std::vector<int> result;
    result.reserve(lines.size());
    for (const TraceLine& line : lines)
        result.push_back(line.command);
    return result;
}

// The file name of the library the bound entry point lives in.
std::string boundLibrary()
{
    return test::LoadedLibraries::fileNameOf(reinterpret_cast<const void*>(driverSession().driverEntry));
}

// Scenario text for devices of the given makers, in enumeration order; a
// maker written "!NAME" fails command 3.
std::string devicesScenario(const std::vector<std::string>& makers)
{
    if (makers.empty())
        return "devices = []\n";
    std::string text;
    for (const std::string& maker : makers) {
        bool failInfo = !maker.empty() && maker[0] == '!';
        text += "[[devices]]\nmaker = \"" + (failInfo ? maker.substr(1) : maker) + "\"\n";
        if (failInfo)
            text += "failInfo = true\n";
    }
    return text;
}

class CameraLinkTest : public ::testing::Test {
protected:
    void TearDown() override { (void)link.closeLink(); }

    FakeClock clock;
    CameraLink link;
};

// ---- library choice ---------------------------------------------------------

struct LibraryCase {
    const char* name;
    const char* osVersion; // empty: the platform's own record
    bool bound;
    const char* library; // its name without the system's prefix and suffix
};

const std::vector<LibraryCase> LIBRARY_CASES = {
    // Linux reports 2.10.0; Windows 7 (the tests' Wine) 2.6.1.
    {"the platform's own record", "", true, "OvxPTPDi"},
    {"2.5.0", "2.5.0", true, "OvxPTPDi"},
    {"2.5.1", "2.5.1", true, "OvxPTP"},
    {"2.5.2", "2.5.2", true, "OvxPTP"},
    {"2.6.1", "2.6.1", true, "OvxPTPDi"},
    {"2.4.9", "2.4.9", true, "OvxPTPDi"},
    {"1.5.1", "1.5.1", true, "OvxPTPDi"},
    {"a failed query", "2.5", false, ""}, // binds nothing
};

using CameraLinkLibrary = test::WithCase<CameraLinkTest, LibraryCase>;

TEST_P(CameraLinkLibrary, TheOsRecordChoosesTheLibrary)
{
    const LibraryCase& c = GetParam();
    SimDriverRig rig;
    rig.setEnvironment("PIXADJ_OS_VERSION", c.osVersion);
    (void)link.resetLink();
    EXPECT_EQ(link.bindDriver(), c.bound ? 1 : 0);
    EXPECT_EQ(boundLibrary(), c.bound ? LibraryLoader::fileName(c.library) : "");
    if (c.bound) {
        EXPECT_EQ(driverSession().primaryLibrary, std::string(c.library) == "OvxPTP");
        EXPECT_NE(driverSession().driverRef, 0u);
    }
    (void)link.closeLink();
    EXPECT_EQ(commands(rig.trace()), c.bound ? std::vector<int>({1, 7}) : std::vector<int>());
    EXPECT_EQ(driverSession().driverModule, nullptr);
    EXPECT_EQ(driverSession().driverEntry, nullptr);
}

INSTANTIATE_TEST_SUITE_P(OsRecords, CameraLinkLibrary, ::testing::ValuesIn(LIBRARY_CASES), test::CaseName());

struct BindFailureCase {
    const char* name;
    const char* scenario;
    // What to put in place of the simulator's folder: "" keeps it, "empty"
    // an empty folder, "no-entry" a library without the entry point.
    const char* folder;
    std::vector<int> traced;
};

const std::vector<BindFailureCase> BIND_FAILURE_CASES = {
    {"missing library", "", "empty", {}},
    {"missing entry point", "", "no-entry", {}},
    {"command 1 fails", "[[faults]]\ncommand = 1\nstatus = 5\n", "", {1}},
};

using CameraLinkBindFailure = test::WithCase<CameraLinkTest, BindFailureCase>;

TEST_P(CameraLinkBindFailure, AFailedBindLeavesNothingLoadedAndCloseSendsNothing)
{
    const BindFailureCase& c = GetParam();
    SimDriverRig rig(c.scenario);
    const std::string folder = rig.dir().file("drivers");
    std::filesystem::create_directory(folder);
    if (std::string(c.folder) == "no-entry")
        std::filesystem::copy_file(PIXADJ_MODULE_PATH,
                                   std::filesystem::path(folder) / LibraryLoader::fileName("OvxPTPDi"));
    if (*c.folder)
        rig.setEnvironment("PIXADJ_DRIVER_DIR", folder);

    (void)link.resetLink();
    EXPECT_EQ(link.bindDriver(), 0);
    EXPECT_EQ(driverSession().driverModule, nullptr);
    EXPECT_EQ(driverSession().driverEntry, nullptr);
    EXPECT_EQ(link.closeLink(), 1);
    EXPECT_EQ(commands(rig.trace()), c.traced);

    // Nothing bound: no operation reaches a driver.
    OperationBlock operation{};
    operation.operationCode = PTP_OP_GET_DEVICE_INFO;
    EXPECT_EQ(link.transact(operation, DATA_NONE, 0, nullptr), 0);
    EXPECT_EQ(link.captureMode(true), 0);
    EXPECT_EQ(commands(rig.trace()), c.traced);
}

INSTANTIATE_TEST_SUITE_P(Binds, CameraLinkBindFailure, ::testing::ValuesIn(BIND_FAILURE_CASES), test::CaseName());

// ---- finding the camera -----------------------------------------------------

struct FindCase {
    const char* name;
    std::vector<std::string> makers;
    const char* osVersion;
    const char* makerSetting;
    int found;
    std::size_t chosen;   // index of the device opened
    std::size_t examined; // devices that command 3 was sent for
};

std::vector<std::string> manyMakers(std::size_t count, std::size_t ourIndex)
{
    std::vector<std::string> makers(count, "ACME1");
    if (ourIndex < count)
        makers[ourIndex] = "OVXIM";
    return makers;
}

const std::vector<FindCase> FIND_CASES = {
    {"no device", {}, "", "", 0, 0, 0},
    {"ours alone", {"OVXIM"}, "", "", 1, 0, 1},
    {"another maker first, device-interface library", {"ACME1", "OVXIM"}, "", "", 1, 1, 2},
    {"another maker first, primary library", {"ACME1", "OVXIM"}, "2.5.1", "", 1, 0, 1},
    {"another maker alone, device-interface library", {"ACME1"}, "", "", 0, 0, 1},
    // Every one of the five characters counts.
    {"a maker differing in its first character", {"PVXIM", "OVXIM"}, "", "", 1, 1, 2},
    {"a maker differing in its middle character", {"OVYIM", "OVXIM"}, "", "", 1, 1, 2},
    {"a maker differing in its last character", {"OVXIN", "OVXIM"}, "", "", 1, 1, 2},
    {"command 3 fails for the first", {"!OVXIM", "OVXIM"}, "", "", 1, 1, 2},
    {"command 3 fails for the first, primary library", {"!ACME1", "ACME1"}, "2.5.1", "", 1, 1, 2},
    {"command 3 fails for every device", {"!OVXIM", "!OVXIM"}, "", "", 0, 0, 2},
    {"the station's maker setting", {"OVXIM", "ACME1"}, "", "ACME1", 1, 1, 2},
    {"a maker setting that is not 5 characters", {"ACME1", "OVXIM"}, "", "ACME", 1, 1, 2},
    {"our device 64th of 65", manyMakers(65, 63), "", "", 1, 63, 64},
    {"our device 65th of 65: past the array", manyMakers(65, 64), "", "", 0, 0, 64},
};

using CameraLinkFind = test::WithCase<CameraLinkTest, FindCase>;

TEST_P(CameraLinkFind, FindCameraChoosesByMakerAndLibrary)
{
    const FindCase& c = GetParam();
    SimDriverRig rig(devicesScenario(c.makers));
    rig.setEnvironment("PIXADJ_OS_VERSION", c.osVersion);
    rig.setEnvironment("PIXADJ_MAKER_NAME", c.makerSetting);
    (void)link.resetLink();
    ASSERT_EQ(link.bindDriver(), 1);
    EXPECT_EQ(link.findCamera(), c.found);

    std::vector<uint64_t> examined;
    for (const TraceLine& line : rig.trace()) {
        if (line.command == 3 && (examined.empty() || examined.back() != line.number("dev")))
            examined.push_back(line.number("dev"));
    }
    EXPECT_EQ(examined.size(), c.examined);
    EXPECT_EQ(std::set<uint64_t>(examined.begin(), examined.end()).size(), examined.size());
    if (c.found) {
        ASSERT_LT(c.chosen, examined.size());
        EXPECT_EQ(driverSession().deviceId, examined[c.chosen]);
        EXPECT_EQ(link.openDevice(), 1);
        EXPECT_EQ(rig.trace().at(rig.trace().size() - 2).number("dev"), examined[c.chosen]);
    }
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Devices, CameraLinkFind, ::testing::ValuesIn(FIND_CASES), test::CaseName());

TEST_F(CameraLinkTest, NoDeviceEndsAfterTheCountQuery)
{
    SimDriverRig rig(devicesScenario({}));
    (void)link.resetLink();
    ASSERT_EQ(link.bindDriver(), 1);
    EXPECT_EQ(link.findCamera(), 0);
    (void)link.closeLink();
    // The count query alone, then command 7 only.
    EXPECT_EQ(commands(rig.trace()), std::vector<int>({1, 2, 7}));
    EXPECT_EQ(rig.trace().at(1).number("cap"), 0u);
}

// ---- opening and closing ----------------------------------------------------

struct OpenCase {
    const char* name;
    const char* faults;
    int opened;
    std::vector<int> afterOpen; // commands traced from command 4 on, close included
};

const std::vector<OpenCase> OPEN_CASES = {
    {"opened", "", 1, {4, 5, 6, 7}},
    {"command 4 fails", "[[faults]]\ncommand = 4\nstatus = 3\n", 0, {4, 7}},
    {"GetDeviceInfo answers an error", "[[faults]]\noperation = 0x1001\nresponse = 0x2002\n", 0, {4, 5, 6, 7}},
    {"GetDeviceInfo fails in the driver", "[[faults]]\noperation = 0x1001\nstatus = 5\n", 0, {4, 5, 6, 7}},
};

using CameraLinkOpen = test::WithCase<CameraLinkTest, OpenCase>;

TEST_P(CameraLinkOpen, OpenDeviceAndWhatCloseLinkSendsAfterIt)
{
    const OpenCase& c = GetParam();
    SimDriverRig rig(c.faults);
    (void)link.resetLink();
    ASSERT_EQ(link.bindDriver(), 1);
    ASSERT_EQ(link.findCamera(), 1);
    const std::size_t beforeOpen = rig.trace().size();
    EXPECT_EQ(link.openDevice(), c.opened);
    (void)link.closeLink();

    const std::vector<TraceLine> lines = rig.traceAfter(beforeOpen);
    EXPECT_EQ(commands(lines), c.afterOpen);
    EXPECT_EQ(lines.front().number("dev"), driverSession().deviceId);
    if (lines.size() > 1 && lines[1].command == 5) {
        EXPECT_EQ(lines[1].operation(), PTP_OP_GET_DEVICE_INFO);
        EXPECT_EQ(lines[1].number("np"), 0u);
        EXPECT_EQ(lines[1].number("dir"), 1u);
        EXPECT_EQ(lines[1].number("len"), 1024u);
        EXPECT_EQ(lines[2].field("session"), lines[0].field("session"));
    }
    EXPECT_EQ(driverSession().sessionHandle, 0u);
    EXPECT_EQ(driverSession().driverRef, 0u);
}

INSTANTIATE_TEST_SUITE_P(Openings, CameraLinkOpen, ::testing::ValuesIn(OPEN_CASES), test::CaseName());

TEST_F(CameraLinkTest, ResetLinkForgetsAnEarlierRunWithoutTalking)
{
    SimDriverRig rig;
    ASSERT_EQ(SimDriverRig::openLink(link), 1);
    const std::size_t traced = rig.trace().size();
    DriverSession& session = driverSession();
    const LibraryLoader::Handle library = session.driverModule;
    const uint32_t handle = session.sessionHandle;
    const uint32_t reference = session.driverRef;

    (void)link.resetLink();
    EXPECT_EQ(session.driverModule, nullptr);
    EXPECT_EQ(session.sessionHandle, 0u);
    EXPECT_EQ(session.driverRef, 0u);
    EXPECT_EQ(rig.trace().size(), traced);

    // Hand the session back so that it is closed properly.
    session.driverModule = library;
    session.sessionHandle = handle;
    session.driverRef = reference;
    (void)link.closeLink();
    EXPECT_EQ(commands(rig.traceAfter(traced)), std::vector<int>({6, 7}));
}

// ---- pending transactions ---------------------------------------------------

struct PendingCase {
    const char* name;
    const char* fault;
    const char* timeoutSetting;
    int result;
    // Least polls of 10 ms before the wait gives up; -1 when it ends by completion.
    int timeoutPolls;
};

const std::vector<PendingCase> PENDING_CASES = {
    {"completed from the driver's thread", "pending = \"complete\"\n", "", 1, -1},
    {"completed with an error response", "pending = \"complete\"\nresponse = 0x2002\n", "", 0, -1},
    {"completed with a driver failure", "pending = \"complete\"\nstatus = 5\n", "", 0, -1},
    {"never completes, default bound", "pending = \"never\"\n", "", 0, 6000},
    {"never completes, bound set", "pending = \"never\"\n", "250", 0, 25},
    {"never completes, bound 0", "pending = \"never\"\n", "0", 0, 0},
    {"never completes, malformed setting", "pending = \"never\"\n", "12x", 0, 6000},
};

using CameraLinkPending = test::WithCase<CameraLinkTest, PendingCase>;

TEST_P(CameraLinkPending, APendingTransactionWaitsForTheDriversThreadWithinItsBound)
{
    const PendingCase& c = GetParam();
    SimDriverRig rig(std::string("[camera]\nbodyFlag = 0x5A\n[[faults]]\noperation = 0xFE31\n") + c.fault);
    rig.setEnvironment("PIXADJ_PENDING_TIMEOUT_MS", c.timeoutSetting);
    ASSERT_EQ(SimDriverRig::openLink(link), 1);
    clock.clear();

    uint8_t flag[2] = {0xEE, 0xEE};
    EXPECT_EQ(link.readCameraMemory(AREA_RAM_CONFIG, RAM_CONFIG_BODY_FLAG_ADDRESS, 2, flag), c.result);
    if (c.result == 1) {
        EXPECT_EQ(flag[0], 0x5A);
    }
    const std::vector<uint32_t> waits = clock.waits();
    for (uint32_t wait : waits)
        EXPECT_EQ(wait, 10u);
    // At least the bound's polls: under a clock that makes them free, the
    // wait also lets a little real time pass before it gives up.
    if (c.timeoutPolls >= 0) {
        EXPECT_GE(waits.size(), static_cast<std::size_t>(c.timeoutPolls));
    }
    EXPECT_EQ(rig.transactions().back().number("pending"), 1u);
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Waits, CameraLinkPending, ::testing::ValuesIn(PENDING_CASES), test::CaseName());

TEST_F(CameraLinkTest, AFailedCommand5NeverWaits)
{
    SimDriverRig rig("[[faults]]\noperation = 0xFC01\nstatus = 5\n");
    ASSERT_EQ(SimDriverRig::openLink(link), 1);
    clock.clear();
    EXPECT_EQ(link.captureMode(true), 0);
    EXPECT_TRUE(clock.waits().empty());
}

// ---- the event callback -----------------------------------------------------

struct EventCase {
    uint32_t value1;
    uint32_t value2;
    uint32_t flag;
    uint32_t status;
};

TEST(DriverEventTest, OnlyTheTransactionEventEndsAPendingWait)
{
    const std::vector<EventCase> cases = {
        {OVX_EVENT_TRANSACTION_DONE, 0, 1, 0},     {OVX_EVENT_TRANSACTION_DONE, 5, 1, 5},
        {EVENT_CAPTURE_COMPLETE, 7, 0, 0},         {0, 0, 0, 0},
        {OVX_EVENT_TRANSACTION_DONE + 1, 9, 0, 0},
    };
    for (const EventCase& c : cases) {
        driverSession().completionFlag = 0;
        driverSession().completionStatus = 0;
        onDriverEvent(c.value1, c.value2);
        EXPECT_EQ(driverSession().completionFlag.load(), c.flag) << std::hex << c.value1;
        EXPECT_EQ(driverSession().completionStatus.load(), c.status) << std::hex << c.value1;
    }
}

} // namespace
} // namespace pixadj
