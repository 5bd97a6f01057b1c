// The USB driver's seven commands over a bus of emulated cameras: the blocks
// as the module fills them, what goes to the camera, what comes back.
#include <gtest/gtest.h>

#include <cstring>

#include "ovx/driver.h"
#include "ovx/ptp.h"
#include "support/CaseName.h"
#include "support/WithCase.h"
#include "support/usb/ClassRequestText.h"
#include "support/usb/CountingClock.h"
#include "support/usb/EmulatedBus.h"
#include "support/usb/HeardEvents.h"
#include "usb/LibusbBus.h"
#include "usb/UsbDriver.h"
#include "usb/WaitClock.h"

namespace ovxusb {
namespace {

using test::EmulatedAnswer;
using test::EmulatedBus;
using test::EmulatedInterface;
using test::EmulatedPtpDevice;
using test::HeardEvents;
using test::ReceivedOperation;

// Drives UsbDriver through its single command entry, with emulated cameras in place of USB
// hardware. The fixture wraps each command: start opens the driver and keeps its reference,
// enumerate lists identifiers, openDevice trades an identifier for a session handle, and transact
// moves data under that handle. The tests then compare the returned status and blocks with what
// the camera recorded: operations, control requests and protocol violations. A counting clock
// records the waits between status requests. The last two tests need no camera and check
// identifier packing and time scale parsing directly.
constexpr uint32_t FIRST = 0x01120000;  // bus 1, port 1.2, interface 0
constexpr uint32_t SECOND = 0x01130000; // bus 1, port 1.3, interface 0

// The defaults describe a camera that works, so a test changes just the field it is about. The
// case tables fill this struct by position, so the order of the fields matters.
struct CameraTexts {
    std::u16string manufacturer = u"OVXIMAGING Co., Ltd.";
    std::u16string model = u"PX-1";
    std::u16string serial = u"A0012345";
    uint16_t deviceInfoResponse = PTP_RC_OK;
    uint16_t openSessionResponse = PTP_RC_OK;
};

// A camera that answers GetDeviceInfo with its texts, the memory read with
// two bytes, and every other operation with OK.
std::shared_ptr<EmulatedPtpDevice> camera(const CameraTexts& texts = {})
{
    auto device = std::make_shared<EmulatedPtpDevice>();
    // The emulated device has to be told which operation is followed by data from the host. The
    // handler below gives answers and does not say this.
    device->expectDataOut(VENDOR_OP_WRITE_RAM_CONFIG);
    // texts is captured by copy because the handler runs long after camera() has returned, when a
    // defaulted argument no longer exists.
    device->setHandler([texts](const ReceivedOperation& operation) {
        EmulatedAnswer answer;
        if (operation.code == PTP_OP_GET_DEVICE_INFO) {
            answer.responseCode = texts.deviceInfoResponse;
            // A refused DeviceInfo goes out as a bare response without a data phase, which is what
            // makes the driver turn to the descriptor strings.
            answer.sendsData = texts.deviceInfoResponse == PTP_RC_OK;
            answer.data = test::deviceInfoDataset(texts.manufacturer, texts.model, u"1.0", texts.serial);
        } else if (operation.code == PTP_OP_OPEN_SESSION) {
            answer.responseCode = texts.openSessionResponse;
        } else if (operation.code == VENDOR_OP_READ_RAM_CONFIG) {
            answer.sendsData = true;
            answer.data = {0x34, 0x12};
            // The response parameter repeats the number of bytes sent, so a test can tell that
            // parameters come back as well as data.
            answer.responseParameters = {2};
        } else if (operation.code == VENDOR_OP_DEVICE_READY) {
            // A response other than OK in a transaction that otherwise works: it shows that the
            // camera's code and the driver's status are kept apart.
            answer.responseCode = PTP_RC_DEVICE_BUSY;
        }
        return answer;
    });
    return device;
}

// Holds one driver with its reference, and helpers that fill the command blocks as a host would. A
// test calls start, or openOnlyCamera which includes it, before the other helpers, because they
// use driver and ref.
class UsbDriverCommands : public ::testing::Test {
protected:
    // Returns nothing because the ASSERT macros can leave only a void function. A failure here
    // ends start but not the test that called it.
    void start(const std::vector<EmulatedInterface>& interfaces)
    {
        // The driver gets a factory, not a bus, so the interfaces are copied into the lambda and
        // stay valid whenever the driver calls it.
        driver = std::make_unique<UsbDriver>([interfaces] { return std::make_unique<EmulatedBus>(interfaces); },
                                             timeouts, clock);
        OvxOpenDriverBlock block{};
        std::memcpy(block.tag, OVX_DRIVER_TAG, 4);
        ASSERT_EQ(driver->command(CMD_OPEN_DRIVER, &block, 0), OVX_OK);
        ref = block.driverRef;
        ASSERT_NE(ref, 0u);
    }

    std::vector<uint32_t> enumerate()
    {
        std::vector<uint32_t> devices(OVX_MAX_DEVICES);
        // The second field works both ways: it goes in as the room in the array and comes back as
        // the number of devices attached.
        OvxEnumDevicesBlock block{OVX_ENUM_SELECTOR, OVX_MAX_DEVICES, devices.data()};
        EXPECT_EQ(driver->command(CMD_ENUM_DEVICES, &block, ref), OVX_OK);
        // The count covers all devices attached, not the entries written, so this trims the array
        // properly as long as no more than OVX_MAX_DEVICES are on the bus.
        devices.resize(block.count);
        return devices;
    }

    // Asks in two steps. The first call has no buffer and just finds out whether the device is
    // there; the second repeats the block with info pointing at the caller's structure. If the
    // first fails, the structure stays untouched.
    uint32_t information(uint32_t deviceId, DeviceInformationBlock& information)
    {
        OvxDeviceInfoBlock block{deviceId, 0, 0, nullptr};
        if (uint32_t status = driver->command(CMD_DEVICE_INFO, &block, ref); status != OVX_OK)
            return status;
        block.info = reinterpret_cast<uint8_t*>(&information);
        return driver->command(CMD_DEVICE_INFO, &block, ref);
    }

    uint32_t openDevice(uint32_t deviceId, uint32_t& session, OvxEventCallback callback = nullptr)
    {
        OvxOpenDeviceBlock block{deviceId, 0, 0, callback, 0};
        uint32_t status = driver->command(CMD_OPEN_DEVICE, &block, ref);
        // Copied whatever the status is, so a caller has to look at the status before using the
        // handle.
        session = block.sessionHandle;
        return status;
    }

    // Runs one transaction from blocks that live on this stack frame, so the driver must be done
    // with them when command returns. The size of data is the length sent, or for DATA_IN the room
    // offered, so a caller sizes the vector before a read.
    uint32_t transact(uint32_t session, uint16_t code, std::vector<uint32_t> parameters, uint32_t direction,
                      std::vector<uint8_t>& data, ResponseBlock& response)
    {
        OperationBlock operation{};
        operation.operationCode = code;
        operation.parameterCount = static_cast<uint32_t>(parameters.size());
        // Nothing bounds this copy, so a test must not pass more parameters than the operation
        // block has room for. Counts that are too large are tested by setting parameterCount
        // alone.
        std::copy(parameters.begin(), parameters.end(), operation.parameters);
        // Cleared first, so that values left from an earlier transaction cannot satisfy a test
        // when the driver fills in nothing.
        response = ResponseBlock{};
        TransactionBlock block{session,
                               direction,
                               0,
                               0,
                               0,
                               OVX_BLOCK_SIZE,
                               &operation,
                               static_cast<uint32_t>(data.size()),
                               data.empty() ? nullptr : data.data(),
                               OVX_BLOCK_SIZE,
                               &response};
        uint32_t status = driver->command(CMD_TRANSACTION, &block, ref);
        // Checked on failures too: an unplugged or silent camera must not leave the transaction
        // marked as pending.
        EXPECT_EQ(block.pending, 0u);
        return status;
    }

    // The device as the bus's only camera, at FIRST: the driver started,
    // the cameras listed and the device opened; session receives its handle.
    uint32_t openOnlyCamera(const std::shared_ptr<EmulatedPtpDevice>& device, uint32_t& session,
                            OvxEventCallback callback = nullptr)
    {
        start({{FIRST, device, {}, OpenStatus::Ok}});
        enumerate();
        return openDevice(FIRST, session, callback);
    }

    uint32_t closeDevice(uint32_t session)
    {
        OvxCloseDeviceBlock block{0, session, {0, 0, 0}};
        return driver->command(CMD_CLOSE_DEVICE, &block, ref);
    }

    // ref keeps its old value, which lets a test show that the driver refuses a reference after
    // closing.
    uint32_t closeDriver()
    {
        OvxCloseDriverBlock block{};
        return driver->command(CMD_CLOSE_DRIVER, &block, ref);
    }

    // At most 3 status requests 100 ms apart before a reset.
    ChannelTimeouts timeouts{10, 20, 30, 40, 50, 100, 3};
    // The driver reports its waits to this object, so the recovery tests can compare them. It is
    // declared before driver and is therefore destroyed after it.
    test::CountingClock clock;
    std::unique_ptr<UsbDriver> driver;
    uint32_t ref = 0;
};

TEST_F(UsbDriverCommands, OpenDriverChecksItsTagAndHandsOutOneReference)
{
    // Built without timeouts and clock, so the driver's own defaults apply; no camera is involved
    // here.
    driver =
        std::make_unique<UsbDriver>([] { return std::make_unique<EmulatedBus>(std::vector<EmulatedInterface>{}); });
    OvxOpenDriverBlock block{};
    std::memcpy(block.tag, "1300", 4);
    EXPECT_EQ(driver->command(CMD_OPEN_DRIVER, &block, 0), OVX_ERROR_BAD_BLOCK);
    EXPECT_EQ(driver->command(CMD_OPEN_DRIVER, nullptr, 0), OVX_ERROR_BAD_BLOCK);
    std::memcpy(block.tag, OVX_DRIVER_TAG, 4);
    ASSERT_EQ(driver->command(CMD_OPEN_DRIVER, &block, 0), OVX_OK);
    const uint32_t first = block.driverRef;
    EXPECT_NE(first, 0u);
    // Cleared so that the comparison below proves the second opening wrote the reference again,
    // the same one as before.
    block.driverRef = 0;
    ASSERT_EQ(driver->command(CMD_OPEN_DRIVER, &block, 0), OVX_OK);
    EXPECT_EQ(block.driverRef, first);
}

TEST_F(UsbDriverCommands, RefusesCommandsWithoutTheDriverOpenOrOutOfRange)
{
    start({});
    std::vector<uint32_t> devices(4);
    OvxEnumDevicesBlock enumeration{OVX_ENUM_SELECTOR, 4, devices.data()};
    // A reference the driver did not hand out gets the same answer as a closed driver does further
    // down.
    EXPECT_EQ(driver->command(CMD_ENUM_DEVICES, &enumeration, ref + 1), OVX_ERROR_BAD_SESSION);
    // 0 and 8 lie just outside the range of the seven commands. The reference is valid here, so
    // the command number alone causes the refusal.
    EXPECT_EQ(driver->command(0, &enumeration, ref), OVX_ERROR_BAD_COMMAND);
    EXPECT_EQ(driver->command(8, &enumeration, ref), OVX_ERROR_BAD_COMMAND);
    EXPECT_EQ(driver->command(CMD_ENUM_DEVICES, nullptr, ref), OVX_ERROR_BAD_BLOCK);
    EXPECT_EQ(closeDriver(), OVX_OK);
    EXPECT_EQ(driver->command(CMD_ENUM_DEVICES, &enumeration, ref), OVX_ERROR_BAD_SESSION);
}

TEST_F(UsbDriverCommands, EnumerationCountsEveryDeviceAndFillsWhatTheArrayHolds)
{
    start({{FIRST, camera(), {}, OpenStatus::Ok}, {SECOND, camera(), {}, OpenStatus::Ok}});
    struct Case {
        uint32_t capacity;
        std::vector<uint32_t> written;
    };
    // Two devices are attached in each case and the count is 2 even with no room at all, so a host
    // can ask for the number first and size its array by it. With room for one, FIRST alone is
    // written.
    for (const Case& c : {Case{0, {}}, Case{1, {FIRST}}, Case{64, {FIRST, SECOND}}}) {
        SCOPED_TRACE(c.capacity);
        // The filler marks entries the driver has not touched. The one right after the expected
        // entries is checked below, so writing one too many shows up.
        std::vector<uint32_t> devices(64, 0xDEADBEEF);
        OvxEnumDevicesBlock block{OVX_ENUM_SELECTOR, c.capacity, c.capacity ? devices.data() : nullptr};
        ASSERT_EQ(driver->command(CMD_ENUM_DEVICES, &block, ref), OVX_OK);
        EXPECT_EQ(block.count, 2u);
        EXPECT_TRUE(std::equal(c.written.begin(), c.written.end(), devices.begin()));
        EXPECT_EQ(devices[c.written.size()], 0xDEADBEEF);
    }
    std::vector<uint32_t> devices(64);
    OvxEnumDevicesBlock wrongSelector{0x3001, 64, devices.data()};
    EXPECT_EQ(driver->command(CMD_ENUM_DEVICES, &wrongSelector, ref), OVX_ERROR_BAD_BLOCK);
    // A missing array is an error only together with a capacity above 0; the first case in the
    // loop passes null with 0 and succeeds.
    OvxEnumDevicesBlock noArray{OVX_ENUM_SELECTOR, 64, nullptr};
    EXPECT_EQ(driver->command(CMD_ENUM_DEVICES, &noArray, ref), OVX_ERROR_BAD_BLOCK);
}

TEST_F(UsbDriverCommands, NoDeviceAttachedCountsNone)
{
    start({});
    EXPECT_TRUE(enumerate().empty());
    DeviceInformationBlock info{};
    // The helper's first call already fails, so the second, with the buffer, is not made.
    EXPECT_EQ(information(FIRST, info), OVX_ERROR_NO_DEVICE);
}

struct InformationCase {
    const char* name;
    CameraTexts texts;
    DescriptorStrings strings;
    OpenStatus openStatus;
    uint32_t status;
    // The block's maker name has no ending zero, so the expected text carries its length: AB is
    // padded with zeros to five bytes.
    std::string maker; // the five bytes
    std::string model;
    std::string serial;
};

const DescriptorStrings USB_STRINGS{"OVXIM USB", "PX-1 (USB)", "U77"};
// The sources are tried field by field. With an empty manufacturer the maker comes from the
// descriptor, OVXIM USB cut to five bytes, while model and serial stay the camera's. A refused
// DeviceInfo or a busy interface takes all three from the descriptors, and with no strings either,
// the result is an I/O error. Missing access fails even though strings exist. Characters outside
// printable ASCII become one question mark each, and a model of 100 letters is cut to 63.
const InformationCase INFORMATION_CASES[] = {
    {"DeviceInfo", {}, USB_STRINGS, OpenStatus::Ok, OVX_OK, "OVXIM", "PX-1", "A0012345"},
    {"DeviceInfo without a manufacturer",
     {u"", u"PX-2", u"B1", PTP_RC_OK, PTP_RC_OK},
     USB_STRINGS,
     OpenStatus::Ok,
     OVX_OK,
     "OVXIM",
     "PX-2",
     "B1"},
    {"DeviceInfo refused",
     {u"X", u"Y", u"Z", PTP_RC_GENERAL_ERROR, PTP_RC_OK},
     USB_STRINGS,
     OpenStatus::Ok,
     OVX_OK,
     "OVXIM",
     "PX-1 (USB)",
     "U77"},
    {"interface held by another program", {}, USB_STRINGS, OpenStatus::Busy, OVX_OK, "OVXIM", "PX-1 (USB)", "U77"},
    {"a short maker's name",
     {u"AB", u"M", u"S", PTP_RC_OK, PTP_RC_OK},
     {},
     OpenStatus::Ok,
     OVX_OK,
     std::string("AB\0\0\0", 5),
     "M",
     "S"},
    {"texts beyond printable ASCII",
     {u"Ovx\u00e9m", u"P\x1b[2J", u"\u4e00", PTP_RC_OK, PTP_RC_OK},
     {},
     OpenStatus::Ok,
     OVX_OK,
     "Ovx?m",
     "P?[2J",
     "?"},
    {"a model beyond the block",
     {u"OVXIM", std::u16string(100, u'm'), u"S", PTP_RC_OK, PTP_RC_OK},
     {},
     OpenStatus::Ok,
     OVX_OK,
     "OVXIM",
     std::string(63, 'm'),
     "S"},
    {"nothing readable",
     {u"X", u"Y", u"Z", PTP_RC_GENERAL_ERROR, PTP_RC_OK},
     {},
     OpenStatus::Ok,
     OVX_ERROR_IO,
     "",
     "",
     ""},
    {"no access", {}, USB_STRINGS, OpenStatus::Access, OVX_ERROR_ACCESS, "", "", ""},
};

using UsbDriverInformation = pixadj::test::WithCase<UsbDriverCommands, InformationCase>;

TEST_P(UsbDriverInformation, InformationComesFromTheCameraElseFromTheDescriptors)
{
    const InformationCase& c = GetParam();
    start({{FIRST, camera(c.texts), c.strings, c.openStatus}});
    ASSERT_EQ(enumerate(), std::vector<uint32_t>{FIRST});
    DeviceInformationBlock info;
    // Filled with a nonzero pattern so that bytes the driver leaves alone are visible: the unused
    // area must come back as zeros, and the texts must get their ending zeros from the driver.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(information(FIRST, info), c.status);
    if (c.status != OVX_OK)
        return;
    // Read with an explicit length, since a five-letter name fills the field and leaves no zero to
    // stop at.
    EXPECT_EQ(std::string(info.makerName, 5), c.maker);
    EXPECT_EQ(std::string(info.model), c.model);
    EXPECT_EQ(std::string(info.serial), c.serial);
    EXPECT_TRUE(std::all_of(info.unused, info.unused + sizeof info.unused, [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cameras, UsbDriverInformation, ::testing::ValuesIn(INFORMATION_CASES),
                         pixadj::test::CaseName());

TEST_F(UsbDriverCommands, TheFirstInformationCallOnlyAsksWhetherTheDeviceIsThere)
{
    auto device = camera();
    start({{FIRST, device, {}, OpenStatus::Ok}});
    OvxDeviceInfoBlock block{FIRST, 0, 0, nullptr};
    EXPECT_EQ(driver->command(CMD_DEVICE_INFO, &block, ref), OVX_OK);
    // The presence check is answered from the bus alone, without sending the camera an operation.
    EXPECT_TRUE(device->operations().empty());
    block.deviceId = SECOND;
    EXPECT_EQ(driver->command(CMD_DEVICE_INFO, &block, ref), OVX_ERROR_NO_DEVICE);
}

TEST_F(UsbDriverCommands, OpeningADeviceOpensAPtpSessionUnderTheHandle)
{
    auto device = camera();
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session), OVX_OK);
    EXPECT_NE(session, 0u);
    std::vector<ReceivedOperation> operations = device->operations();
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].code, PTP_OP_OPEN_SESSION);
    // PTP sends OpenSession with transaction id 0, as no session exists yet; numbering inside the
    // session starts at 1.
    EXPECT_EQ(operations[0].transactionId, 0u);
    // The handle given to the host is also the session id sent to the camera, so it must not be 0,
    // which PTP reserves for no session.
    EXPECT_EQ(operations[0].parameters, std::vector<uint32_t>{session});

    uint32_t again = 0;
    // A device has one session at a time: a second opening is refused, not given the first handle
    // again.
    EXPECT_EQ(openDevice(FIRST, again), OVX_ERROR_BAD_SESSION);
    EXPECT_EQ(openDevice(SECOND, again), OVX_ERROR_NO_DEVICE);
}

struct RefusedOpeningCase {
    const char* name;
    uint16_t response;
    OpenStatus openStatus;
    uint32_t status;
};

// A camera that reports its session as already open counts as success, so one case here does open.
// A busy interface is an I/O error, although the same state still lets the information command
// answer from the descriptors.
const RefusedOpeningCase REFUSED_OPENING_CASES[] = {
    {"General error", PTP_RC_GENERAL_ERROR, OpenStatus::Ok, OVX_ERROR_IO},
    {"a session already open", PTP_RC_SESSION_ALREADY_OPEN, OpenStatus::Ok, OVX_OK},
    {"no access to the interface", PTP_RC_OK, OpenStatus::Access, OVX_ERROR_ACCESS},
    {"interface held by another program", PTP_RC_OK, OpenStatus::Busy, OVX_ERROR_IO},
};

using UsbDriverRefusedOpening = pixadj::test::WithCase<UsbDriverCommands, RefusedOpeningCase>;

TEST_P(UsbDriverRefusedOpening, OpeningFailsWhenTheCameraRefusesTheSession)
{
    const RefusedOpeningCase& c = GetParam();
    CameraTexts texts;
    texts.openSessionResponse = c.response;
    start({{FIRST, camera(texts), {}, c.openStatus}});
    enumerate();
    uint32_t session = 0;
    EXPECT_EQ(openDevice(FIRST, session), c.status);
}

INSTANTIATE_TEST_SUITE_P(Sessions, UsbDriverRefusedOpening, ::testing::ValuesIn(REFUSED_OPENING_CASES),
                         pixadj::test::CaseName());

TEST_F(UsbDriverCommands, ATransactionCarriesTheBlocksToTheCameraAndBack)
{
    auto device = camera();
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session), OVX_OK);

    std::vector<uint8_t> flag(2);
    ResponseBlock response;
    ASSERT_EQ(transact(session, VENDOR_OP_READ_RAM_CONFIG, {445, 2, 0}, DATA_IN, flag, response), OVX_OK);
    // Two results are checked for each transaction: the status says whether the exchange worked,
    // the response code what the camera answered. The busy answer below therefore comes with
    // OVX_OK.
    EXPECT_EQ(response.responseCode, PTP_RC_OK);
    EXPECT_EQ(response.parameterCount, 1u);
    EXPECT_EQ(response.parameters[0], 2u);
    EXPECT_EQ(flag, (std::vector<uint8_t>{0x34, 0x12}));

    std::vector<uint8_t> table = {1, 2, 3, 4, 5};
    ASSERT_EQ(transact(session, VENDOR_OP_WRITE_RAM_CONFIG, {5144, 5, 0}, DATA_OUT, table, response), OVX_OK);
    std::vector<uint8_t> none;
    ASSERT_EQ(transact(session, VENDOR_OP_DEVICE_READY, {}, DATA_NONE, none, response), OVX_OK);
    EXPECT_EQ(response.responseCode, PTP_RC_DEVICE_BUSY);

    std::vector<ReceivedOperation> operations = device->operations();
    // Four operations: the OpenSession made by openDevice, with id 0, then the read, the write and
    // the ready request with ids 1, 2 and 3.
    ASSERT_EQ(operations.size(), 4u);
    EXPECT_EQ(operations[1].parameters, (std::vector<uint32_t>{445, 2, 0}));
    EXPECT_EQ(operations[1].transactionId, 1u);
    EXPECT_EQ(operations[2].data, table);
    EXPECT_EQ(operations[3].transactionId, 3u);
    EXPECT_TRUE(device->violations().empty());
}

struct MalformedCase {
    const char* name;
    // Gets a block that is valid as it stands and spoils it, so that the expected status can be
    // put down to that change.
    std::function<void(TransactionBlock&, OperationBlock&)> spoil;
    uint32_t status;
};

// The checks cover sizes, pointers, direction, parameter count and session. The last case is the
// counterpart to the missing buffer: without a data phase a null buffer is accepted, even with the
// length still at 2.
const MalformedCase MALFORMED_CASES[] = {
    {"operation size", [](TransactionBlock& b, OperationBlock&) { b.operationSize = 27; }, OVX_ERROR_BAD_BLOCK},
    {"response size", [](TransactionBlock& b, OperationBlock&) { b.responseSize = 0; }, OVX_ERROR_BAD_BLOCK},
    {"no operation", [](TransactionBlock& b, OperationBlock&) { b.operation = nullptr; }, OVX_ERROR_BAD_BLOCK},
    {"no response", [](TransactionBlock& b, OperationBlock&) { b.response = nullptr; }, OVX_ERROR_BAD_BLOCK},
    {"direction", [](TransactionBlock& b, OperationBlock&) { b.direction = 3; }, OVX_ERROR_BAD_BLOCK},
    {"parameters", [](TransactionBlock&, OperationBlock& o) { o.parameterCount = 6; }, OVX_ERROR_BAD_BLOCK},
    {"data in without a buffer", [](TransactionBlock& b, OperationBlock&) { b.data = nullptr; }, OVX_ERROR_BAD_BLOCK},
    {"unknown session", [](TransactionBlock& b, OperationBlock&) { b.sessionHandle += 1; }, OVX_ERROR_BAD_SESSION},
    {"no data phase: length and buffer unused",
     [](TransactionBlock& b, OperationBlock&) {
         b.direction = DATA_NONE;
         b.data = nullptr;
     },
     OVX_OK},
};

using UsbDriverMalformed = pixadj::test::WithCase<UsbDriverCommands, MalformedCase>;

TEST_P(UsbDriverMalformed, MalformedTransactionBlocksAreRefused)
{
    const MalformedCase& c = GetParam();
    start({{FIRST, camera(), {}, OpenStatus::Ok}});
    enumerate();
    uint32_t session = 0;
    ASSERT_EQ(openDevice(FIRST, session), OVX_OK);

    std::vector<uint8_t> data(2);
    OperationBlock operation{};
    operation.operationCode = VENDOR_OP_READ_RAM_CONFIG;
    operation.parameterCount = 3;
    ResponseBlock response{};
    TransactionBlock block{session,     DATA_IN,        0,        0, 0, OVX_BLOCK_SIZE, &operation, 2,
                           data.data(), OVX_BLOCK_SIZE, &response};
    // Applied after the block is built. The block points at operation, so a change to either one
    // reaches the driver.
    c.spoil(block, operation);
    EXPECT_EQ(driver->command(CMD_TRANSACTION, &block, ref), c.status);
}

INSTANTIATE_TEST_SUITE_P(Blocks, UsbDriverMalformed, ::testing::ValuesIn(MALFORMED_CASES), pixadj::test::CaseName());

TEST_F(UsbDriverCommands, ACameraUnpluggedMidTransactionFailsItAndEveryOneAfter)
{
    auto device = camera();
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session), OVX_OK);

    // Replaced after the session has opened, so the opening gets its normal answer and the large
    // data phase belongs to the next transaction.
    device->setHandler([](const ReceivedOperation&) {
        EmulatedAnswer answer;
        answer.sendsData = true;
        answer.data.assign(100000, 7);
        return answer;
    });
    // Halfway through the 100000 bytes, so the driver loses the camera while data is still coming
    // in.
    device->unplugAt(50000);
    std::vector<uint8_t> object(100000);
    ResponseBlock response;
    EXPECT_EQ(transact(session, PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, object, response),
              OVX_ERROR_NO_DEVICE);
    // Each transfer leaves a timeout in this list. An unchanged size after the next transaction
    // proves that the driver refused it without trying the camera again.
    const std::size_t transfers = device->timeouts().size();
    std::vector<uint8_t> none;
    EXPECT_EQ(transact(session, VENDOR_OP_SYSTEM_OUT, {0, 0, 0}, DATA_NONE, none, response), OVX_ERROR_NO_DEVICE);
    EXPECT_EQ(device->timeouts().size(), transfers);
    // Closing must succeed without the camera, so that a host can still give up its handle and
    // shut the driver down.
    EXPECT_EQ(closeDevice(session), OVX_OK);
    EXPECT_EQ(closeDriver(), OVX_OK);
}

TEST_F(UsbDriverCommands, ACameraThatNeverAnswersTimesOut)
{
    auto device = camera();
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session), OVX_OK);
    device->setHandler([](const ReceivedOperation&) {
        EmulatedAnswer answer;
        // The request is taken but no response follows, so the wait can end only by the fixture's
        // short timeout.
        answer.responds = false;
        return answer;
    });
    std::vector<uint8_t> none;
    ResponseBlock response;
    EXPECT_EQ(transact(session, VENDOR_OP_FLASH_RAM_CONFIG, {0, 0, 0}, DATA_NONE, none, response), OVX_ERROR_TIMEOUT);
}

// A station that crashed mid-transaction leaves the camera in it: the next
// run's first request gets no answer in step. The driver resets the camera,
// asks again, and the session opens.
TEST_F(UsbDriverCommands, ACameraLeftMidTransactionIsResetAndTheNextRunWorks)
{
    auto device = camera();
    device->leaveMidTransaction(57, 300000);
    start({{FIRST, device, {}, OpenStatus::Ok}});
    enumerate();
    DeviceInformationBlock info{};
    ASSERT_EQ(information(FIRST, info), OVX_OK);
    EXPECT_EQ(std::string(info.makerName, 5), "OVXIM");
    EXPECT_EQ(std::string(info.model), "PX-1");
    uint32_t session = 0;
    ASSERT_EQ(openDevice(FIRST, session), OVX_OK);
    // The order is the recovery itself: cancel the request, ask for the status up to three times,
    // reset as the camera stays busy, then make sure it is ready. The id is 0 because
    // GetDeviceInfo was sent outside a session.
    EXPECT_EQ(
        device->controlLog(),
        (std::vector<std::string>{test::cancelRequest(0), test::statusRequest(PTP_RC_DEVICE_BUSY),
                                  test::statusRequest(PTP_RC_DEVICE_BUSY), test::statusRequest(PTP_RC_DEVICE_BUSY),
                                  test::resetRequest(), test::statusRequest(PTP_RC_OK)}));
    // One wait of 100 ms for each busy answer. The clock records the waits, so the test can check
    // the exact pacing.
    EXPECT_EQ(clock.waits(), (std::vector<uint32_t>{100, 100, 100}));

    std::vector<uint8_t> flag(2);
    ResponseBlock response;
    ASSERT_EQ(transact(session, VENDOR_OP_READ_RAM_CONFIG, {445, 2, 0}, DATA_IN, flag, response), OVX_OK);
    EXPECT_EQ(response.responseCode, PTP_RC_OK);
    std::vector<ReceivedOperation> operations = device->operations();
    // The request that got no answer in step is not among them: the list holds the repeated
    // GetDeviceInfo, OpenSession and the read.
    ASSERT_EQ(operations.size(), 3u);
    EXPECT_EQ(operations[0].code, PTP_OP_GET_DEVICE_INFO);
    EXPECT_EQ(operations[1].code, PTP_OP_OPEN_SESSION);
    EXPECT_EQ(operations[2].transactionId, 1u);
    EXPECT_TRUE(device->violations().empty());
}

// The same camera met first by the session: its OpenSession is the request
// that gets no answer in step.
TEST_F(UsbDriverCommands, ACameraLeftMidTransactionIsResetWhenItsSessionOpens)
{
    auto device = camera();
    device->leaveMidTransaction(57, 300000);
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session), OVX_OK);
    // Entry 0 is the cancel and entries 1 to 3 are the busy statuses, which puts the reset at 4.
    // at() throws when the log is shorter, so the test fails cleanly.
    EXPECT_EQ(device->controlLog().at(4), test::resetRequest());
    ASSERT_EQ(device->operations().size(), 1u);
    EXPECT_EQ(device->operations()[0].code, PTP_OP_OPEN_SESSION);
    EXPECT_TRUE(device->violations().empty());
}

// A first OpenSession answered out of step by a camera that recovers from the
// Cancel: a reset is still due before the session is asked for again.
TEST_F(UsbDriverCommands, AFirstOpenSessionOutOfStepIsRetriedAfterAReset)
{
    auto device = camera();
    // Queued ahead of the camera's own answers, so the first OpenSession reads these bytes in
    // place of its response.
    device->queueRaw({40, 0, 0, 0, 3, 0, 1, 0x20, 0, 0, 0, 0, 1, 2});
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session), OVX_OK);
    // The camera is ready again after the cancel and the cleared halt, the fourth entry, and the
    // reset follows all the same. Removing it as needless would break the retry this test
    // describes.
    EXPECT_EQ(device->controlLog(),
              (std::vector<std::string>{test::cancelRequest(0),
                                        test::statusRequest(test::TRANSACTION_CANCELLED, {test::BULK_IN_ENDPOINT}),
                                        test::clearHalt(test::BULK_IN_ENDPOINT), test::statusRequest(PTP_RC_OK),
                                        test::resetRequest(), test::statusRequest(PTP_RC_OK)}));
    std::vector<ReceivedOperation> operations = device->operations();
    // Unlike the camera left mid-transaction, this one did take the first request, so both the
    // first try and the repeat are recorded.
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(operations[1].code, PTP_OP_OPEN_SESSION);
    EXPECT_TRUE(device->violations().empty());
}

// A camera that answers in step is not reset, whatever it answers.
TEST_F(UsbDriverCommands, AnOpenSessionRefusedInStepIsNotRetried)
{
    CameraTexts texts;
    texts.openSessionResponse = PTP_RC_GENERAL_ERROR;
    auto device = camera(texts);
    uint32_t session = 0;
    EXPECT_EQ(openOnlyCamera(device, session), OVX_ERROR_IO);
    // No cancel, status or reset request: the refusal is a proper answer, so the error goes
    // straight to the caller.
    EXPECT_TRUE(device->controlLog().empty());
    EXPECT_EQ(device->operations().size(), 1u);
}

// A reset inside a session takes it from the camera; the driver opens it
// again under the same handle, so that the module's next transaction works.
TEST_F(UsbDriverCommands, AResetMidSessionOpensTheSessionAgain)
{
    auto device = camera();
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session), OVX_OK);
    // Counted from the bytes already moved, because opening the session has used the pipe. The
    // stall thus falls 1024 bytes into the answer to the next transaction.
    device->stallAt(Pipe::BulkIn, device->bytesMoved(Pipe::BulkIn) + 1024);
    // More busy answers than the three status requests the timeouts allow, so the driver gives up
    // waiting and resets the camera.
    device->busyFor(10);
    device->setHandler([](const ReceivedOperation& operation) {
        EmulatedAnswer answer;
        answer.sendsData = operation.code == PTP_OP_GET_OBJECT;
        answer.data.assign(100000, 7);
        return answer;
    });
    std::vector<uint8_t> object(100000);
    ResponseBlock response;
    EXPECT_EQ(transact(session, PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, object, response), OVX_ERROR_IO);
    // One place earlier than in the test where a cancel request opens the log.
    EXPECT_EQ(device->controlLog().at(3), test::resetRequest());

    std::vector<uint8_t> none;
    ASSERT_EQ(transact(session, VENDOR_OP_SYSTEM_OUT, {0, 0, 0}, DATA_NONE, none, response), OVX_OK);
    std::vector<ReceivedOperation> operations = device->operations();
    // OpenSession, the failed GetObject, OpenSession again, then the new operation. The host sees
    // the I/O error of its transaction but need not open the device again.
    ASSERT_EQ(operations.size(), 4u);
    EXPECT_EQ(operations[2].code, PTP_OP_OPEN_SESSION);
    EXPECT_EQ(operations[2].parameters, std::vector<uint32_t>{session});
    // The new session counts from 1 again; carrying on with 2 would not match what the camera
    // expects after its session was opened anew.
    EXPECT_EQ(operations[3].transactionId, 1u);
    EXPECT_TRUE(device->violations().empty());
}

TEST_F(UsbDriverCommands, ClosingEndsTheSessionOnTheCamera)
{
    auto first = camera();
    auto second = camera();
    start({{FIRST, first, {}, OpenStatus::Ok}, {SECOND, second, {}, OpenStatus::Ok}});
    enumerate();
    uint32_t one = 0;
    uint32_t two = 0;
    ASSERT_EQ(openDevice(FIRST, one), OVX_OK);
    ASSERT_EQ(openDevice(SECOND, two), OVX_OK);
    EXPECT_NE(one, two);

    EXPECT_EQ(closeDevice(one), OVX_OK);
    EXPECT_EQ(first->operations().back().code, PTP_OP_CLOSE_SESSION);
    // A closed handle is unknown from then on, both for a second close and for the transaction
    // below.
    EXPECT_EQ(closeDevice(one), OVX_ERROR_BAD_SESSION);
    std::vector<uint8_t> none;
    ResponseBlock response;
    EXPECT_EQ(transact(one, VENDOR_OP_SYSTEM_OUT, {0, 0, 0}, DATA_NONE, none, response), OVX_ERROR_BAD_SESSION);

    // Closing the driver closes what is still open.
    EXPECT_EQ(closeDriver(), OVX_OK);
    // The second camera was left open on purpose: its CloseSession can come only from closing the
    // driver.
    EXPECT_EQ(second->operations().back().code, PTP_OP_CLOSE_SESSION);
    EXPECT_TRUE(first->violations().empty());
    EXPECT_TRUE(second->violations().empty());
}

TEST_F(UsbDriverCommands, TheCamerasEventsReachTheCallbackOfTheSession)
{
    auto device = camera();
    uint32_t session = 0;
    ASSERT_EQ(openOnlyCamera(device, session, HeardEvents::hear), OVX_OK);
    device->queueEvent(EVENT_CAPTURE_COMPLETE, {CAPTURE_OBJECT_HANDLE});
    // The event arrives independently of the commands, so the test waits for one before it reads
    // the record.
    HeardEvents::record().waitFor(1);
    const std::vector<HeardEvents::Event> events = HeardEvents::record().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (HeardEvents::Event{EVENT_CAPTURE_COMPLETE, CAPTURE_OBJECT_HANDLE}));
    EXPECT_EQ(closeDevice(session), OVX_OK);
}

// Identifiers come from the place of the interface, so that the same camera
// on the same port keeps its identifier from one run to the next.
TEST(UsbIdentifiers, PackBusPortsAndInterfaceWhereTheyFit)
{
    LibusbBus bus;
    struct Case {
        uint8_t bus;
        std::vector<uint8_t> ports;
        uint8_t interfaceNumber;
        uint32_t identifier;
    };
    // The bus fills the top byte, the interface the next four bits, and up to five ports four bits
    // each from there down. Bus 3, interface 1 and ports 1.4.2 give 03, 1 and 14200. Six ports,
    // port 16 or interface 16 do not fit and get 1, 2 and 3; the first of these places seen again
    // gets its 1 back. The order of the cases matters, because they share one bus.
    const Case cases[] = {
        {1, {2}, 0, 0x01020000},
        {3, {1, 4, 2}, 1, 0x03114200},
        {255, {15, 15, 15, 15, 15}, 15, 0xFFFFFFFF},
        {2, {}, 0, 0x02000000},
        // Places the packing cannot hold are numbered in order of sight.
        {1, {1, 2, 3, 4, 5, 6}, 0, 1},
        {1, {16}, 0, 2},
        {1, {2}, 16, 3},
        {1, {1, 2, 3, 4, 5, 6}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(bus.identifierAt(c.bus, c.ports.data(), static_cast<int>(c.ports.size()), c.interfaceNumber),
                  c.identifier);
    }
}

// The driver's own reading of PIXADJ_TIME_SCALE, for programs that load it
// without the module: what the module takes, else the waits as they are,
// never an endless or overflowing one.
TEST(UsbWaitClock, TakesTheModulesTimeScalesAndKeepsOneForAnyOther)
{
    struct Case {
        const char* text;
        double scale;
    };
    // Values from 0 to 100 are taken, both ends included, and 0 removes the waits. The whole text
    // has to be a number: a leading space or a trailing letter gives 1.0, as do negative, infinite
    // and not-a-number values.
    const Case cases[] = {
        {nullptr, 1.0}, {"", 1.0},    {"0", 0.0},     {"0.25", 0.25}, {"100", 100.0}, {"1e-3", 0.001}, {"-1", 1.0},
        {"nan", 1.0},   {"inf", 1.0}, {"1e308", 1.0}, {"100.5", 1.0}, {"fast", 1.0},  {"2x", 1.0},     {" 2", 1.0},
    };
    for (const Case& c : cases) {
        // A null text stands for a variable that is not set and cannot be printed as a string,
        // hence the substitute.
        SCOPED_TRACE(c.text ? c.text : "unset");
        EXPECT_EQ(WaitClock::scaleFrom(c.text), c.scale);
    }
}

} // namespace
} // namespace ovxusb
