// The simulated driver through its ABI: injected faults, pending completions
// from the driver's thread, refused scenarios, the trace, what many runs leave.
// The library is loaded by the system's loader from the build tree, as the module loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/LoadedLibraries.h"
#include "support/ProcessResources.h"
#include "support/WithCase.h"

#include "SimDriverTest.h"

namespace pixadj::test {
namespace {

// One fault scenario and the answers it must lead to. The test compares status and response; the
// pending member is not checked.
struct UseCase {
    const char* name;
    std::string faults;
    std::vector<Answer> answers; // of five SystemIn transactions in a row
};

const Answer OK_ANSWER{OVX_OK, PTP_RC_OK, false};

// A fault without a use hits each matching transaction; with one it hits that use, counted from 1.
// With an operation given, the uses of that operation count; without it, those of command 5, so
// GetDeviceInfo is use 1 and use 4 falls on the third SystemIn. Entries are tried in file order:
// in the fourth row use 2 gets status 9 from the first entry, and the other uses fall through to
// the busy response. An injected status leaves the response at 0.
const std::vector<UseCase> USE_CASES{
    {"third use",
     "[[faults]]\noperation = 0xFC01\nuse = 3\nresponse = 0x2002\n",
     {OK_ANSWER, OK_ANSWER, {OVX_OK, PTP_RC_GENERAL_ERROR, false}, OK_ANSWER, OK_ANSWER}},
    {"every use",
     "[[faults]]\noperation = 0xFC01\nstatus = 7\n",
     {{7, 0, false}, {7, 0, false}, {7, 0, false}, {7, 0, false}, {7, 0, false}}},
    {"another operation",
     "[[faults]]\noperation = 0xFC02\nstatus = 7\n",
     {OK_ANSWER, OK_ANSWER, OK_ANSWER, OK_ANSWER, OK_ANSWER}},
    {"the first that matches wins",
     "[[faults]]\noperation = 0xFC01\nuse = 2\nstatus = 9\n[[faults]]\noperation = 0xFC01\nresponse = 0x2019\n",
     {{OVX_OK, PTP_RC_DEVICE_BUSY, false},
      {9, 0, false},
      {OVX_OK, PTP_RC_DEVICE_BUSY, false},
      {OVX_OK, PTP_RC_DEVICE_BUSY, false},
      {OVX_OK, PTP_RC_DEVICE_BUSY, false}}},
    {"any operation counts the command's uses",
     "[[faults]]\nuse = 4\nresponse = 0x2002\n",
     {OK_ANSWER, OK_ANSWER, {OVX_OK, PTP_RC_GENERAL_ERROR, false}, OK_ANSWER, OK_ANSWER}},
};

using SimDriverFaultUse = WithCase<SimDriverTest, UseCase>;

TEST_P(SimDriverFaultUse, FaultsAnswerTheirUse)
{
    const UseCase& c = GetParam();
    scenario(c.faults);
    LoadedDriver driver;
    driver.start(); // command 5's first use is nobody's: GetDeviceInfo comes below
    std::vector<uint8_t> info(1024);
    // Takes use 1 of command 5 but no use of 0xFC01. Without it the fault of the last row would
    // fall on the fourth SystemIn instead of the third.
    driver.transact(PTP_OP_GET_DEVICE_INFO, {}, DATA_IN, info.data(), 1024);
    for (size_t i = 0; i < c.answers.size(); ++i) {
        const Answer answer = driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0});
        EXPECT_EQ(answer.status, c.answers[i].status) << "use " << i + 1;
        EXPECT_EQ(answer.response, c.answers[i].response) << "use " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SimDriverFaultUse, ::testing::ValuesIn(USE_CASES), CaseName());

// An injected response must keep the data from being stored: the second write, {2, 2}, is answered
// with an error, and the read still finds {1, 1} from the first.
TEST_F(SimDriverTest, AFailedWriteLeavesMemoryAsItWas)
{
    scenario("[[faults]]\noperation = 0xFD19\nuse = 2\nresponse = 0x2002\n");
    LoadedDriver driver;
    driver.start();
    EXPECT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {1, 1}), PTP_RC_OK);
    EXPECT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {2, 2}), PTP_RC_GENERAL_ERROR);
    std::vector<uint8_t> bytes(2);
    ASSERT_EQ(driver.read(VENDOR_OP_READ_DEFECT_TABLE, 0, bytes), PTP_RC_OK);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 1}));
}

// Uses count from 1; the rows with use 0 expect the fault on the first call as well.
struct CommandFaultCase {
    const char* name;
    uint32_t command;
    uint32_t use;
};

const std::vector<CommandFaultCase> COMMAND_FAULT_CASES{
    {"opening the driver", 1, 0}, {"the second enumeration", 2, 2}, {"the first device information", 3, 1},
    {"opening the device", 4, 0}, {"closing the device", 6, 1},     {"closing the driver", 7, 1},
};

using SimDriverCommandFault = WithCase<SimDriverTest, CommandFaultCase>;

// Walks through the driver's commands in their normal order and expects the injected status at the
// faulted one and OVX_OK at the others. A failed enumeration, device information or device closing
// must not spoil the commands after it.
TEST_P(SimDriverCommandFault, FaultsOnDriverCommands)
{
    // Must stay equal to the status written out in the scenario text below.
    constexpr uint32_t INJECTED = 42;
    const uint32_t ok = OVX_OK;
    const CommandFaultCase& c = GetParam();
    scenario("[[faults]]\ncommand = " + std::to_string(c.command) + "\nuse = " + std::to_string(c.use) +
             "\nstatus = 42\n");
    LoadedDriver driver;
    const uint32_t open = driver.open();
    // After a refused open the driver must reject an enumeration as a bad session. The later steps
    // need an open driver, so the case ends here.
    if (c.command == 1) {
        EXPECT_EQ(open, INJECTED);
        uint32_t count = 0;
        EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "the driver did not open";
        return;
    }
    ASSERT_EQ(open, OVX_OK);
    uint32_t count = 0;
    uint32_t ids[64];
    // This is use 1 of command 2, so the fault set for use 2 falls on the next call.
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_OK);
    EXPECT_EQ(driver.enumerate(64, ids, count), c.command == 2 ? INJECTED : ok);
    DeviceInformationBlock info;
    // deviceInfo() sends command 3 without a buffer first and returns at once if that fails, so a
    // fault on use 1 comes back from the first of its two calls.
    EXPECT_EQ(driver.deviceInfo(1, &info), c.command == 3 ? INJECTED : ok);
    EXPECT_EQ(driver.openDevice(), c.command == 4 ? INJECTED : ok);
    if (c.command == 4)
        return;
    EXPECT_EQ(driver.closeDevice(), c.command == 6 ? INJECTED : ok);
    EXPECT_EQ(driver.close(), c.command == 7 ? INJECTED : ok);
}

INSTANTIATE_TEST_SUITE_P(Commands, SimDriverCommandFault, ::testing::ValuesIn(COMMAND_FAULT_CASES), CaseName());

// fault holds just the keys after the operation line; the test itself writes the [[faults]]
// heading and the operation.
struct PendingCase {
    const char* name;
    std::string fault;
    uint32_t doneEvents;
    uint32_t status;   // value2 of the completion
    uint16_t response; // the response block once complete
    uint8_t data;      // the first byte read
};

// The data byte shows whether the read took place: 0x5A was written to the table before, 0xEE is
// the buffer's fill. A completion with an injected response or status still raises one event but
// transfers no data.
const std::vector<PendingCase> PENDING_CASES{
    {"normal answer", "pending = \"complete\"\n", 1, OVX_OK, PTP_RC_OK, 0x5A},
    {"with a response", "pending = \"complete\"\nresponse = 0x2019\n", 1, OVX_OK, PTP_RC_DEVICE_BUSY, 0xEE},
    {"with a status", "pending = \"complete\"\nstatus = 6\n", 1, 6, 0, 0xEE},
    {"never", "pending = \"never\"\n", 0, OVX_OK, 0, 0xEE},
};

using SimDriverPending = WithCase<SimDriverTest, PendingCase>;

TEST_P(SimDriverPending, PendingTransactionsCompleteFromADriverThread)
{
    const PendingCase& c = GetParam();
    scenario("[[faults]]\noperation = 0xFE19\n" + c.fault);
    LoadedDriver driver;
    driver.start();
    ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {0x5A}), PTP_RC_OK);
    std::vector<uint8_t> data(1, 0xEE);
    // The driver fills response and data after the call has returned, so they must stay in place
    // until closeDevice() has joined its threads.
    OperationBlock operation{VENDOR_OP_READ_DEFECT_TABLE, 0, 3, {0, 1, 0, 0, 0}};
    ResponseBlock response{};
    TransactionBlock block{driver.session, DATA_IN,         0,        0, 0, sizeof operation, &operation, 1,
                           data.data(),    sizeof response, &response};
    // Calls the driver directly, because transact() waits for the end event of a pending answer
    // and would loop forever in the "never" row.
    EXPECT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_OK);
    EXPECT_EQ(block.pending, 1u);
    // Closing the session joins the driver's threads: the completion has been delivered.
    EXPECT_EQ(driver.closeDevice(), OVX_OK);
    // The event counters are globals shared by the tests of a process, so these absolute values
    // need a start from zero.
    EXPECT_EQ(doneEvents.load(), c.doneEvents);
    EXPECT_EQ(lastStatus.load(), c.status);
    EXPECT_EQ(response.responseCode, c.response);
    EXPECT_EQ(data[0], c.data);
}

INSTANTIATE_TEST_SUITE_P(Completions, SimDriverPending, ::testing::ValuesIn(PENDING_CASES), CaseName());

TEST_F(SimDriverTest, PendingCompletionOfAnUnloadedLibraryIsJoined)
{
    scenario("[[faults]]\noperation = 0xFC01\npending = \"complete\"\n");
    doneEvents = 0;
    // The blocks outlive the library; the completion may still be running
    // when the host unloads it without command 6 or 7. It is delivered all
    // the same, before the library is gone.
    OperationBlock operation{VENDOR_OP_SYSTEM_IN, 0, 3, {0, 0, 0, 0, 0}};
    ResponseBlock response{};
    {
        // The inner scope makes the destructor unload the library before the checks below; it
        // sends no closing command.
        LoadedDriver driver;
        driver.start();
        TransactionBlock block{driver.session, DATA_NONE,       0,        0, 0, sizeof operation, &operation, 0,
                               nullptr,        sizeof response, &response};
        ASSERT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_OK);
        EXPECT_EQ(block.pending, 1u);
    }
    // Linux's unload joins the completion's thread. On Windows that join
    // would run under the loader lock, which an ending thread needs, and
    // never return: the thread holds the library instead until it has
    // delivered, so the library may go a moment after the host let it go.
    while (LoadedLibraries::contains(libraryPath()))
        systemSleep(0);
    EXPECT_EQ(doneEvents.load(), 1u);
    EXPECT_EQ(response.responseCode, PTP_RC_OK);
}

// message is a part of what the driver prints, so a row may give just the key and its line.
struct BadScenarioCase {
    const char* name;
    std::string text;
    std::string message;
};

const std::vector<BadScenarioCase> BAD_SCENARIO_CASES{
    {"a negative count", "[camera]\nbusyCount = -1\n", "camera.busyCount (line 2): out of range"},
    {"a maker of three characters", "[camera]\n\nmaker = \"OVX\"\n",
     "camera.maker (line 3): expected 5 printable ASCII characters"},
    {"a misspelt key", "[camera]\nbusyCuont = 2\n", "camera.busyCuont (line 2): unknown key"},
    {"a misspelt table", "[camra]\n", "camra (line 1): unknown key"},
    {"a string for an integer", "[camera]\nbodyFlag = \"yes\"\n", "camera.bodyFlag (line 2): expected an integer"},
    {"an integer for an array", "[camera]\notherEvents = 4\n", "camera.otherEvents (line 2): expected an array"},
    {"an integer for a boolean", "[[devices]]\nfailInfo = 1\n", "devices[0].failInfo (line 2): expected true or false"},
    {"an unknown pending answer", "[[faults]]\noperation = 0xFC01\npending = \"later\"\n",
     "faults[0].pending (line 3)"},
    {"a fault without its answer", "[[faults]]\noperation = 0xFC01\n",
     "faults[0] (line 1): needs status, response or pending"},
    {"a response to another command", "[[faults]]\ncommand = 3\nresponse = 0x2002\n",
     "faults[0].response (line 3): only with command 5"},
    {"command 8", "[[faults]]\ncommand = 8\nstatus = 1\n", "faults[0].command (line 2): out of range"},
    {"both status and response", "[[faults]]\nstatus = 1\nresponse = 0x2002\n", "give status or response, not both"},
    {"a syntax error", "[camera\n", "syntax error (line 1)"},
    // Texts that toml11 never sees: it would overflow the host's stack, or
    // take minutes.
    {"arrays six thousand deep", "[camera]\notherEvents = " + std::string(6000, '[') + std::string(6000, ']') + "\n",
     "syntax error (line 2): nested deeper than 32 levels"},
    {"a line of ten thousand bytes", "[camera]\n#" + std::string(10000, '-') + "\n",
     "syntax error (line 2): a line longer than 8192 bytes"},
    {"a file of a megabyte", std::string(1 << 20, '\n'), "larger than 262144 bytes, more than a scenario holds"},
};

using SimDriverBadScenario = WithCase<SimDriverTest, BadScenarioCase>;

TEST_P(SimDriverBadScenario, BadScenarioIsRefusedNamingTheKey)
{
    const BadScenarioCase& c = GetParam();
    scenario(c.text);
    LoadedDriver driver;
    // The capture must start before open(), which prints the refusal, and must be ended by
    // GetCapturedStderr() before another one can begin.
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver.open(), OVX_ERROR_IO) << c.text;
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SimDriverBadScenario, ::testing::ValuesIn(BAD_SCENARIO_CASES), CaseName());

// The whole trace is compared, so an extra, missing or reordered command fails. Operation and
// response are in hex, parameters in decimal: reading two bytes at 445 gives p=445,2,0 with dir=1
// and len=2. The pending power-on differs from the other transactions by pending=1 and still shows
// response 2001.
TEST_F(SimDriverTest, TraceShowsEveryCommand)
{
    scenario("[[faults]]\noperation = 0xFC41\npending = \"complete\"\n");
    LoadedDriver driver;
    driver.start();
    std::vector<uint8_t> flag(2);
    driver.read(VENDOR_OP_READ_RAM_CONFIG, 445, flag);
    driver.simple(VENDOR_OP_CCD_POWER_ON);
    driver.transact(VENDOR_OP_DEVICE_READY, {});
    driver.closeDevice();
    driver.close();
    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "cmd=1 status=0",
                           "cmd=4 dev=1 status=0 session=1",
                           "cmd=5 op=FE31 np=3 p=445,2,0 dir=1 len=2 status=0 rc=2001 pending=0",
                           "cmd=5 op=FC41 np=3 p=0,0,0 dir=0 len=0 status=0 rc=2001 pending=1",
                           "cmd=5 op=90C8 np=0 p= dir=0 len=0 status=0 rc=2001 pending=0",
                           "cmd=6 session=1 status=0",
                           "cmd=7 status=0",
                       }));
}

TEST_F(SimDriverTest, ManyRunsLeaveNoDescriptorOrThreadBehind)
{
    scenario("[[faults]]\noperation = 0xFC01\npending = \"complete\"\n");
    // Taken before this test loads the library, so what loading opens and the threads the driver
    // starts must both be gone at the end.
    const std::size_t handles = ProcessResources::openHandles();
    const std::size_t threads = ProcessResources::threads();
    // Repetition makes a small leak plain: one handle left behind per run would end 200 above the
    // start.
    for (int run = 0; run < 200; ++run) {
        LoadedDriver driver;
        driver.start();
        EXPECT_TRUE(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).pending);
        // Even runs send one more transaction, so half of the sessions are closed right after a
        // pending completion and half after another command.
        if (run % 2 == 0)
            driver.simple(VENDOR_OP_FLASH_RAM_CONFIG);
        driver.closeDevice();
        driver.close();
    }
    EXPECT_EQ(ProcessResources::openHandles(), handles);
    EXPECT_EQ(ProcessResources::threads(), threads);
}

} // namespace
} // namespace pixadj::test
