// The simulated driver's entry point with one of the process's allocations
// failing (tests/support/AllocationFailure): the command that meets it
// answers OVX_ERROR_INTERNAL instead of throwing into the host, and the
// driver serves the next session as if nothing had happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "SimDriverTest.h"
#include "support/AllocationFailure.h"

namespace pixadj::test {
namespace {

// What one session sends, made before the allocations are counted: nothing
// but the driver allocates during the session.
struct SessionInputs {
    std::vector<uint32_t> readFlag{445, 2, 0};
    std::vector<uint32_t> writeTable{0, 4, 0};
    std::vector<uint32_t> flash{0, 0, 0};
    std::vector<uint32_t> power{0, 0, 0};
    std::vector<uint8_t> flag = std::vector<uint8_t>(2);
    std::vector<uint8_t> table{0xE0, 0x00, 0xE0, 0x00};
    std::vector<uint32_t> statuses = std::vector<uint32_t>(16);
};

// The statuses of one session's commands: open, enumerate, the device's
// information, its session, a read of memory, a table written and flashed,
// a pending transaction ended by the driver's thread, the closes.
std::vector<uint32_t> oneSession(LoadedDriver& driver, SessionInputs in = {})
{
    uint32_t devices[4] = {};
    uint32_t count = 0;
    DeviceInformationBlock info{};
    std::size_t done = 0;
    const auto status = [&](uint32_t value) { in.statuses[done++] = value; };
    const auto answered = [&](const Answer& answer) {
        status(answer.status != OVX_OK ? answer.status : answer.response == PTP_RC_OK ? OVX_OK : 0xFFFF);
    };
    status(driver.open());
    status(driver.enumerate(4, devices, count));
    status(driver.deviceInfo(1, &info));
    status(driver.openDevice());
    answered(driver.transact(VENDOR_OP_READ_RAM_CONFIG, std::move(in.readFlag), DATA_IN, in.flag.data(), 2));
    answered(driver.transact(VENDOR_OP_WRITE_DEFECT_TABLE, std::move(in.writeTable), DATA_OUT, in.table.data(), 4));
    answered(driver.transact(VENDOR_OP_FLASH_RAM_CONFIG, std::move(in.flash)));
    answered(driver.transact(VENDOR_OP_CCD_POWER_ON, std::move(in.power)));
    status(driver.closeDevice());
    status(driver.close());
    in.statuses.resize(done);
    return std::move(in.statuses);
}

class SimDriverFirewall : public SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        // No trace and no state file: a session is then quick enough to
        // fail each of its allocations in turn.
        unsetenv("PIXADJ_SIM_TRACE");
        unsetenv("PIXADJ_SIM_STATE");
        scenario("[[faults]]\noperation = 0xFC41\npending = \"complete\"\n");
    }
};

TEST_F(SimDriverFirewall, EveryAllocationOfASessionMayFail)
{
    LoadedDriver driver;
    // Command 1 reads the scenario, which catches its own failures; the
    // first also makes the driver.
    AllocationFailure::arm(UINT64_MAX);
    ASSERT_EQ(driver.open(), OVX_OK);
    AllocationFailure::disarm();
    const uint64_t opening = AllocationFailure::counted();
    ASSERT_EQ(driver.close(), OVX_OK);

    SessionInputs first;
    AllocationFailure::arm(UINT64_MAX);
    const std::vector<uint32_t> clean = oneSession(driver, std::move(first));
    AllocationFailure::disarm();
    const uint64_t total = AllocationFailure::counted();
    ASSERT_EQ(clean, std::vector<uint32_t>(clean.size(), OVX_OK));
    ASSERT_GT(total, opening + 10);

    for (uint64_t nth = 1; nth <= total; ++nth) {
        SessionInputs inputs;
        testing::internal::CaptureStderr();
        AllocationFailure::arm(nth);
        const std::vector<uint32_t> statuses = oneSession(driver, std::move(inputs));
        AllocationFailure::disarm();
        const std::string said = testing::internal::GetCapturedStderr();
        // Past command 1, the command that meets the failure answers
        // OVX_ERROR_INTERNAL from the entry point's firewall, which says so.
        // Within it the scenario's reading refuses the file itself, or a
        // stream of the parser's goes on without the text it could not hold.
        const bool internal = std::find(statuses.begin(), statuses.end(), OVX_ERROR_INTERNAL) != statuses.end();
        EXPECT_EQ(internal, said.find("failed inside the driver (out of memory)") != std::string::npos) << said;
        if (nth > opening) {
            EXPECT_TRUE(internal) << "allocation " << nth;
        }
        // Whatever the failed session left open is closed; the next one is
        // served whole.
        (void)driver.closeDevice();
        (void)driver.close();
        ASSERT_EQ(oneSession(driver), clean) << "the session after allocation " << nth;
    }
}

} // namespace
} // namespace pixadj::test
