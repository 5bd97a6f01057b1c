// The simulated driver through its ABI: opening the driver, enumerating the
// devices and their information, sessions.
// The library is loaded by the system's loader from the build tree, as the module loads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/WithCase.h"

#include "SimDriverTest.h"

namespace pixadj::test {
namespace {

// A fresh LoadedDriver for each tag keeps one open from affecting the next. The reference must be
// nonzero exactly when the open succeeds, so a refused tag may not leave a usable reference
// behind.
TEST_F(SimDriverTest, OpenDriverChecksTheTagAndHandsOutAReference)
{
    struct Case {
        const char* tag;
        uint32_t status;
    };
    for (const Case& c :
         std::vector<Case>{{"1200", OVX_OK}, {"1201", OVX_ERROR_BAD_BLOCK}, {"0012", OVX_ERROR_BAD_BLOCK}}) {
        LoadedDriver driver;
        EXPECT_EQ(driver.open(c.tag), c.status) << c.tag;
        EXPECT_EQ(driver.ref != 0, c.status == OVX_OK) << c.tag;
        if (c.status == OVX_OK) {
            EXPECT_EQ(driver.close(), OVX_OK);
        }
    }
    // With no block at all there is no tag to read, and the answer is the same as for a wrong tag.
    LoadedDriver driver;
    EXPECT_EQ(driver.call(CMD_OPEN_DRIVER, nullptr), OVX_ERROR_BAD_BLOCK);
}

TEST_F(SimDriverTest, CommandsNeedTheOpenDriverAndItsReference)
{
    LoadedDriver driver;
    uint32_t count = 0;
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "before command 1";
    driver.start();
    const uint32_t ref = driver.ref;
    // The wrapper's reference is overwritten so that the next two calls carry a value the driver
    // did not hand out.
    driver.ref = ref + 1;
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "another reference";
    EXPECT_EQ(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).status, OVX_ERROR_BAD_SESSION);
    // The valid reference goes back first, so that commands 8 and 0 are refused for their number
    // and not for the reference.
    driver.ref = ref;
    EXPECT_EQ(driver.call(8, nullptr), OVX_ERROR_BAD_COMMAND);
    EXPECT_EQ(driver.call(0, nullptr), OVX_ERROR_BAD_COMMAND);
    EXPECT_EQ(driver.open(), OVX_ERROR_BAD_SESSION) << "command 1 while open";
    // Restored so that the close does not depend on what the refused open left in the wrapper.
    driver.ref = ref;
    EXPECT_EQ(driver.close(), OVX_OK);
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "after command 7";
}

// One scenario and what enumerating it reports. The count is the number of devices present, even
// where it exceeds the capacity of the caller's array.
struct EnumerationCase {
    const char* name;
    std::string devices;
    uint32_t capacity;
    uint32_t count;
};

// Repeats an empty devices table, so 3 gives three devices with default values. A count of 0 gives
// an empty text, which means the scenario's one default camera and not an empty list.
std::string devicesOfCount(int count)
{
    std::string devices;
    for (int i = 0; i < count; ++i)
        devices += "[[devices]]\n";
    return devices;
}

const std::vector<EnumerationCase> ENUMERATION_CASES{
    {"the scenario's default camera", "", 64, 1},
    {"no device", "devices = []\n", 64, 0},
    {"more devices than the array holds", devicesOfCount(3), 2, 3},
    {"more devices than the module's array", devicesOfCount(70), 64, 70},
};

using SimDriverEnumeration = WithCase<SimDriverTest, EnumerationCase>;

// Enumerates twice, as a caller does: first with capacity 0 and no array to learn the count, then
// with an array. Both calls must report the full count.
TEST_P(SimDriverEnumeration, EnumerationCountsThenFillsUpToTheCapacity)
{
    const EnumerationCase& c = GetParam();
    scenario(c.devices);
    LoadedDriver driver;
    ASSERT_EQ(driver.open(), OVX_OK);
    // No case expects 99, so a count the driver leaves untouched fails the comparison.
    uint32_t count = 99;
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_OK);
    EXPECT_EQ(count, c.count);
    // Four entries beyond the capacity act as guards. With capacity 2 and three devices the array
    // must read 1, 2 and then four untouched fill values.
    std::vector<uint32_t> ids(c.capacity + 4, 0xDEADBEEF);
    EXPECT_EQ(driver.enumerate(c.capacity, ids.data(), count), OVX_OK);
    EXPECT_EQ(count, c.count);
    for (uint32_t i = 0; i < ids.size(); ++i) {
        // Ids run from 1 in scenario order. Entries past the capacity or past the last device must
        // keep the fill value.
        const uint32_t expected = i < c.capacity && i < c.count ? i + 1 : 0xDEADBEEF;
        EXPECT_EQ(ids[i], expected) << "entry " << i << " of " << c.count << " devices";
    }
    // A null array is accepted with capacity 0 as a pure count, but not once the capacity promises
    // room for ids.
    EXPECT_EQ(driver.enumerate(4, nullptr, count), OVX_ERROR_BAD_BLOCK) << "capacity without an array";
    OvxEnumDevicesBlock wrong{0x3001, 0, nullptr};
    EXPECT_EQ(driver.call(CMD_ENUM_DEVICES, &wrong), OVX_ERROR_BAD_BLOCK) << "selector";
    driver.close();
}

INSTANTIATE_TEST_SUITE_P(Devices, SimDriverEnumeration, ::testing::ValuesIn(ENUMERATION_CASES), CaseName());

TEST_F(SimDriverTest, DeviceInformationNamesMakerModelAndSerial)
{
    // Device 1 overrides the camera's maker, device 2 fails its information call, and device 3
    // names nothing and so takes the maker from the camera table and the default model.
    scenario("[camera]\nmaker = \"OVXIM\"\n"
             "[[devices]]\nmaker = \"OTHER\"\nmodel = \"Body A\"\n"
             "[[devices]]\nfailInfo = true\n"
             "[[devices]]\n");
    LoadedDriver driver;
    ASSERT_EQ(driver.open(), OVX_OK);
    struct Case {
        uint32_t id;
        uint32_t status;
        const char* maker;
        const char* model;
        const char* serial;
    };
    // The serial follows the id, so device 3 is SIM00003 although device 2 failed. Ids 4 and 0 lie
    // just outside the valid 1 to 3. The empty texts of the failing cases are not compared.
    const std::vector<Case> cases{
        {1, OVX_OK, "OTHER", "Body A", "SIM00001"},
        {2, OVX_ERROR_IO, "", "", ""},
        {3, OVX_OK, "OVXIM", "T740 (simulated)", "SIM00003"},
        {4, OVX_ERROR_NO_DEVICE, "", "", ""},
        {0, OVX_ERROR_NO_DEVICE, "", "", ""},
    };
    for (const Case& c : cases) {
        DeviceInformationBlock info;
        // The fill is nonzero, so the string comparisons below hold only if the driver writes the
        // terminators of model and serial itself.
        std::memset(&info, 0xAA, sizeof info);
        EXPECT_EQ(driver.deviceInfo(c.id, &info), c.status) << "device " << c.id;
        if (c.status != OVX_OK)
            continue;
        // The maker is compared as exactly five bytes without relying on a terminator, which is
        // why the makers in this scenario have five letters.
        EXPECT_EQ(std::string(info.makerName, 5), c.maker);
        EXPECT_STREQ(info.model, c.model);
        EXPECT_STREQ(info.serial, c.serial);
    }
    OvxDeviceInfoBlock first{1, 0, 0, nullptr};
    EXPECT_EQ(driver.call(CMD_DEVICE_INFO, &first), OVX_OK) << "the first call without a block";
}

// The texts of a PTP DeviceInfo dataset: manufacturer, model, version, serial.
std::vector<std::string> deviceInfoTexts(const std::vector<uint8_t>& data)
{
    // Skips the fixed fields before the first string: the standard version, the vendor extension
    // id and the extension version.
    size_t at = 2 + 4 + 2;
    const auto text = [&] {
        // A PTP string starts with its length in 16-bit units, terminator included. "1.00" has
        // length 5 and takes 11 bytes; length 0 is an empty string of one byte. The low byte of a
        // unit is enough for ASCII.
        const uint8_t units = data[at++];
        std::string ascii;
        for (std::size_t i = 0; i + 1 < units; ++i)
            ascii += static_cast<char>(data[at + 2 * i]);
        at += 2 * std::size_t{units};
        return ascii;
    };
    text();  // VendorExtensionDesc
    at += 2; // FunctionalMode
    // Five arrays stand before the manufacturer, each a 32-bit count and that many 16-bit codes.
    // The count is read at the old position before the position moves past it.
    for (int array = 0; array < 5; ++array)
        at += 4 + 2 * u32At(data, at);
    std::vector<std::string> texts;
    texts.reserve(4);
    for (int i = 0; i < 4; ++i)
        texts.push_back(text());
    return texts;
}

TEST_F(SimDriverTest, GetDeviceInfoDescribesTheOpenDevice)
{
    scenario("[[devices]]\nmaker = \"OTHER\"\n[[devices]]\nmodel = \"Second body\"\n");
    for (uint32_t id : {1u, 2u}) {
        LoadedDriver driver;
        ASSERT_EQ(driver.open(), OVX_OK);
        ASSERT_EQ(driver.openDevice(id), OVX_OK);
        std::vector<uint8_t> data(1024);
        ASSERT_EQ(driver.transact(PTP_OP_GET_DEVICE_INFO, {}, DATA_IN, data.data(), 1024).response, PTP_RC_OK);
        const std::vector<std::string> expected =
            id == 1 ? std::vector<std::string>{"OTHER", "T740 (simulated)", "1.00", "SIM00001"}
                    : std::vector<std::string>{"OVXIM", "Second body", "1.00", "SIM00002"};
        EXPECT_EQ(deviceInfoTexts(data), expected);
    }
}

TEST_F(SimDriverTest, OneSessionAtATimeWithItsHandle)
{
    LoadedDriver driver;
    driver.start();
    const uint32_t first = driver.session;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(driver.openDevice(), OVX_ERROR_BAD_SESSION) << "second session";
    // A handle that was not given out must neither close the session nor carry a transaction, and
    // the real session must survive both attempts.
    driver.session = first + 7;
    EXPECT_EQ(driver.closeDevice(), OVX_ERROR_BAD_SESSION);
    EXPECT_EQ(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).status, OVX_ERROR_BAD_SESSION);
    driver.session = first;
    EXPECT_EQ(driver.closeDevice(), OVX_OK);
    EXPECT_EQ(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).status, OVX_ERROR_BAD_SESSION) << "after close";
    // A failed open must not leave a session behind, or the next open would be refused as a second
    // one.
    EXPECT_EQ(driver.openDevice(9), OVX_ERROR_NO_DEVICE);
    EXPECT_EQ(driver.openDevice(), OVX_OK);
    // The new session gets a different handle, so one kept from the closed session does not match
    // it.
    EXPECT_NE(driver.session, first);
}

TEST_F(SimDriverTest, BothLibraryNamesAreTheSameDriver)
{
    LoadedDriver driver(libraryPath("OvxPTPDi"));
    driver.start();
    EXPECT_EQ(driver.simple(VENDOR_OP_SYSTEM_IN), PTP_RC_OK);
}

} // namespace
} // namespace pixadj::test
