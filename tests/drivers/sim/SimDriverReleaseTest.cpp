// The simulated driver through its ABI: a release, its busy polls, the
// events and the picture they announce.
// The library is loaded by the system's loader from the build tree, as the module loads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/WithCase.h"

#include "SimDriverTest.h"

namespace pixadj::test {
namespace {

struct ReleaseCase {
    const char* name;
    uint32_t busyCount;
    uint32_t eventFetches;
    std::vector<uint16_t> otherEvents;
    uint16_t captureEvent;
};

const std::vector<ReleaseCase> RELEASE_CASES{
    {"ready and announced at once", 0, 0, {}, 0xC001},
    {"busy twice, another event before", 2, 1, {0x4006}, 0xC001},
    {"busy 19 times, the other capture event after 59 fetches", 19, 59, {0x4002, 0x4006}, 0xC101},
    {"busy 20 times", 20, 3, {}, 0xC001},
};

using SimDriverRelease = WithCase<SimDriverTest, ReleaseCase>;

TEST_P(SimDriverRelease, ReleaseAnswersBusyThenAnnouncesThePicture)
{
    const ReleaseCase& c = GetParam();
    std::string others;
    for (uint16_t code : c.otherEvents)
        others += (others.empty() ? "" : ", ") + std::to_string(code);
    scenario("[camera]\nbusyCount = " + std::to_string(c.busyCount) +
             "\neventFetches = " + std::to_string(c.eventFetches) + "\notherEvents = [" + others +
             "]\ncaptureEvent = " + std::to_string(c.captureEvent) + "\n");
    LoadedDriver driver;
    driver.start();
    for (int release = 0; release < 2; ++release) {
        ASSERT_EQ(driver.transact(VENDOR_OP_START_RELEASE, {0xFFFFFFFFu}).response, PTP_RC_OK);
        for (uint32_t i = 0; i < c.busyCount; ++i)
            EXPECT_EQ(driver.transact(VENDOR_OP_DEVICE_READY, {}).response, PTP_RC_DEVICE_BUSY) << i;
        EXPECT_EQ(driver.transact(VENDOR_OP_DEVICE_READY, {}).response, PTP_RC_OK);
        std::vector<uint8_t> events(1536, 0xCC);
        for (uint32_t i = 0; i < c.eventFetches; ++i) {
            ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
            EXPECT_EQ(u16At(events, 0), 0) << "fetch " << i;
            std::vector<uint8_t> info(1596);
            EXPECT_EQ(
                driver.transact(PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, info.data(), 1596).response,
                PTP_RC_INVALID_OBJECT_HANDLE)
                << "no picture before the event";
        }
        ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
        ASSERT_EQ(u16At(events, 0), c.otherEvents.size() + 1);
        for (size_t i = 0; i < c.otherEvents.size(); ++i)
            EXPECT_EQ(u16At(events, 2 + 6 * i), c.otherEvents[i]);
        const size_t capture = 2 + 6 * c.otherEvents.size();
        EXPECT_EQ(u16At(events, capture), c.captureEvent);
        EXPECT_EQ(u32At(events, capture + 2), CAPTURE_OBJECT_HANDLE);
        EXPECT_EQ(events[capture + 6], 0) << "the rest of the data phase is zero";
        ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
        EXPECT_EQ(u16At(events, 0), 0) << "the event comes once";

        std::vector<uint8_t> info(1596);
        ASSERT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, info.data(), 1596).response,
                  PTP_RC_OK);
        const uint32_t size = u32At(info, 8);
        EXPECT_GT(size, 0u);
        EXPECT_EQ(u32At(info, 26), 3904u);
        EXPECT_EQ(u32At(info, 30), 2616u);
        EXPECT_EQ(u32At(info, 34), 12u);
        EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {1}, DATA_IN, info.data(), 1596).response,
                  PTP_RC_INVALID_OBJECT_HANDLE);
        std::vector<uint8_t> picture(size + 1);
        EXPECT_EQ(
            driver.transact(PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, picture.data(), size - 1).response,
            PTP_RC_INVALID_PARAMETER);
        EXPECT_EQ(
            driver.transact(PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, picture.data(), size + 1).response,
            PTP_RC_INVALID_PARAMETER);
        EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, picture.data(), size).response,
                  PTP_RC_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, SimDriverRelease, ::testing::ValuesIn(RELEASE_CASES), CaseName());

TEST_F(SimDriverTest, EventCountMayClaimMoreThanTheListHolds)
{
    scenario("[camera]\neventFetches = 0\notherEvents = []\neventCount = 400\n");
    LoadedDriver driver;
    driver.start();
    ASSERT_EQ(driver.transact(VENDOR_OP_START_RELEASE, {0xFFFFFFFFu}).response, PTP_RC_OK);
    std::vector<uint8_t> events(1536);
    ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
    EXPECT_EQ(u16At(events, 0), 400);
    EXPECT_EQ(u16At(events, 2), EVENT_CAPTURE_COMPLETE);
}

TEST_F(SimDriverTest, WithoutCaptureEventThePictureNeverComes)
{
    scenario("[camera]\ncaptureEvent = 0\n");
    LoadedDriver driver;
    driver.start();
    ASSERT_EQ(driver.transact(VENDOR_OP_START_RELEASE, {0xFFFFFFFFu}).response, PTP_RC_OK);
    std::vector<uint8_t> events(1536);
    for (int fetch = 0; fetch < 60; ++fetch) {
        ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
        ASSERT_EQ(u16At(events, 0), 0) << fetch;
    }
    std::vector<uint8_t> info(1596);
    EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, info.data(), 1596).response,
              PTP_RC_INVALID_OBJECT_HANDLE);
}

} // namespace
} // namespace pixadj::test
