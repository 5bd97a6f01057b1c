// The operator's device list: what commands 1, 2, 3 and 7 of a driver give.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/DeviceDirectory.h"
#include "platform/LibraryLoader.h"
#include "platform/NativeLibrary.h"

namespace pixadj {
namespace {

// One device as the fake driver presents it. The status is returned for command 3 and decides
// whether the information is handed over at all.
struct FakeDevice {
    uint32_t identifier;
    uint32_t status; // of command 3
    DeviceInformationBlock information;
};

// The driver behind the entry point: a plain function, so its state is here.
struct FakeDriver {
    // By default both commands succeed and there are no devices. A test changes just what it
    // needs.
    uint32_t openStatus = OVX_OK;
    uint32_t enumerateStatus = OVX_OK;
    std::vector<FakeDevice> devices;
    // Each command in the order it arrived, which lets the tests check that the driver is closed
    // again.
    std::vector<uint32_t> commands;
} fake;

uint32_t OVX_DRIVER_CALL fakeEntry(uint32_t command, void* block, uint32_t driverRef)
{
    fake.commands.push_back(command);
    // Opening hands out the reference 42, and each later command has to bring it back. A directory
    // that loses the reference gets an error from every command after the first.
    if (command != CMD_OPEN_DRIVER && driverRef != 42)
        return OVX_ERROR_BAD_SESSION;
    switch (command) {
    case CMD_OPEN_DRIVER:
        static_cast<OvxOpenDriverBlock*>(block)->driverRef = 42;
        return fake.openStatus;
    case CMD_ENUM_DEVICES: {
        auto* enumeration = static_cast<OvxEnumDevicesBlock*>(block);
        // Copies no more identifiers than the caller has room for, but then reports the full
        // number of devices. With room for 2 and 3 devices present, two are written and the count
        // becomes 3.
        for (std::size_t i = 0; i < std::min<std::size_t>(enumeration->count, fake.devices.size()); ++i)
            enumeration->devices[i] = fake.devices[i].identifier;
        enumeration->count = static_cast<uint32_t>(fake.devices.size());
        return fake.enumerateStatus;
    }
    case CMD_DEVICE_INFO: {
        auto* info = static_cast<OvxDeviceInfoBlock*>(block);
        for (const FakeDevice& device : fake.devices) {
            if (device.identifier != info->deviceId)
                continue;
            // The block is filled only on success and when the caller supplied one. A device with
            // an error status leaves it as it was.
            if (info->info && device.status == OVX_OK)
                std::memcpy(info->info, &device.information, sizeof device.information);
            return device.status;
        }
        return OVX_ERROR_NO_DEVICE;
    }
    default:
        return OVX_OK;
    }
}

DeviceInformationBlock informationOf(const char* maker, const char* model, const char* serial)
{
    DeviceInformationBlock information{};
    // The maker is cut at five bytes, and "OVXIM" uses them all. The other two strings keep their
    // last byte free, so the zeroed block ends them.
    std::memcpy(information.makerName, maker, std::min<std::size_t>(std::strlen(maker), 5));
    std::strncpy(information.model, model, sizeof information.model - 1);
    std::strncpy(information.serial, serial, sizeof information.serial - 1);
    return information;
}

// The driver's state is global and would carry over from one test to the next, so it is replaced
// before each.
class DeviceDirectoryList : public ::testing::Test {
protected:
    void SetUp() override { fake = FakeDriver{}; }
};

TEST_F(DeviceDirectoryList, ShowsEveryDeviceInTheDriversOrder)
{
    // The escape character in the maker is not printable and must appear as a question mark in the
    // list.
    DeviceInformationBlock unterminated = informationOf("OV\x1bIM", "", "");
    // Fills the model to its last byte with no terminator. The list has to stop at the field's 64
    // characters and not run on into the serial.
    std::memset(unterminated.model, 'm', sizeof unterminated.model);
    // The identifiers 7, 3, 9 are deliberately unsorted, so sorting them would show. The middle
    // device refuses its information, yet must stay in the list with its status and empty text.
    fake.devices = {
        {7, OVX_OK, informationOf("OVXIM", "PX-1", "A1")}, {3, OVX_ERROR_ACCESS, {}}, {9, OVX_OK, unterminated}};
    DeviceDirectory directory(fakeEntry);
    std::vector<ListedDevice> devices;
    std::string error;
    ASSERT_TRUE(directory.list(devices, error)) << error;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].identifier, 7u);
    EXPECT_EQ(devices[0].maker, "OVXIM");
    EXPECT_EQ(devices[0].model, "PX-1");
    EXPECT_EQ(devices[0].serial, "A1");
    EXPECT_EQ(devices[1].identifier, 3u);
    EXPECT_EQ(devices[1].status, static_cast<uint32_t>(OVX_ERROR_ACCESS));
    EXPECT_EQ(devices[1].maker, "");
    EXPECT_EQ(devices[2].maker, "OV?IM");
    EXPECT_EQ(devices[2].model, std::string(64, 'm'));
    EXPECT_EQ(fake.commands.back(), static_cast<uint32_t>(CMD_CLOSE_DRIVER));
}

TEST_F(DeviceDirectoryList, NoDeviceIsAnEmptyList)
{
    DeviceDirectory directory(fakeEntry);
    // Starts with a stale entry, which proves that list() replaces the caller's content and does
    // not append to it.
    std::vector<ListedDevice> devices{ListedDevice{}};
    std::string error;
    ASSERT_TRUE(directory.list(devices, error));
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(fake.commands, (std::vector<uint32_t>{CMD_OPEN_DRIVER, CMD_ENUM_DEVICES, CMD_CLOSE_DRIVER}));
}

TEST_F(DeviceDirectoryList, ADriverThatFailsNamesTheCommand)
{
    struct Case {
        uint32_t openStatus;
        uint32_t enumerateStatus;
        const char* command;
        // A driver that did not open must not be closed, but one that opened and then failed to
        // enumerate must be.
        bool closes;
    };
    for (Case c : {Case{OVX_ERROR_IO, OVX_OK, "command 1", false}, Case{OVX_OK, OVX_ERROR_IO, "command 2", true}}) {
        SCOPED_TRACE(c.command);
        fake = FakeDriver{};
        fake.openStatus = c.openStatus;
        fake.enumerateStatus = c.enumerateStatus;
        DeviceDirectory directory(fakeEntry);
        std::vector<ListedDevice> devices;
        std::string error;
        EXPECT_FALSE(directory.list(devices, error));
        EXPECT_NE(error.find(c.command), std::string::npos) << error;
        // The message has to carry the driver's own status, which is 5 for this I/O error, next to
        // the command that failed.
        EXPECT_NE(error.find("status 5"), std::string::npos) << error;
        EXPECT_EQ(fake.commands.back() == CMD_CLOSE_DRIVER, c.closes);
    }
}

TEST(DeviceDirectoryLoad, TakesALibraryFromAnAbsoluteDirectoryOnly)
{
    std::string error;
    auto simulated = DeviceDirectory::load(PIXADJ_SIM_DRIVER_DIR, error);
    ASSERT_TRUE(simulated) << error;
    EXPECT_EQ(simulated->libraryPath(),
              NativeLibrary::join(PIXADJ_SIM_DRIVER_DIR, LibraryLoader::fileName("OvxPTPDi")));

    // None of these yields a library: the source directory has no driver in it, and "drivers/sim"
    // is a relative path.
    for (const char* directory : {PIXADJ_SOURCE_DIR, "drivers/sim", ""}) {
        SCOPED_TRACE(directory);
        // Emptied on each round, so that a message from the previous directory cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(DeviceDirectory::load(directory, error));
        EXPECT_NE(error.find("no driver library"), std::string::npos) << error;
    }
}

} // namespace
} // namespace pixadj
