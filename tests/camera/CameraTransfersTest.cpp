// Composite camera operations: memory in pieces, exposure settings, release
// and capture, against the simulated driver library.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraLink.h"
#include "camera/ObjectInfoRecord.h"
#include "ovx/ptp.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/MessageBoxRecorder.h"
#include "support/SimDriverRig.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

using test::FakeClock;
using test::MessageBoxRecorder;
using test::SimDriverRig;
using test::TraceLine;

// Picks the lines of one operation and keeps their order. The command is tested first, since an
// operation code has meaning only for command 5.
std::vector<TraceLine> sentOf(const std::vector<TraceLine>& lines, uint32_t operation)
{
    std::vector<TraceLine> result;
    for (const TraceLine& line : lines) {
        if (line.command == 5 && line.operation() == operation)
            result.push_back(line);
    }
    return result;
}

// The term i * 7 alone repeats every 256 bytes, which would make all 2048-byte pieces alike.
// Adding i / 251 breaks that period: with seed 0x31 byte 0 is 49, while byte 2048 is 49 + 0 + 8 =
// 57 modulo 256. A piece that is repeated or put in the wrong place is therefore noticed.
std::vector<uint8_t> pattern(std::size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// The tests call open() in place of opening the link directly. It moves the starting marks past
// the opening, so later checks of trace, waits and boxes see just the operation under test.
class CameraTransfersTest : public ::testing::Test {
protected:
    void TearDown() override { (void)link.closeLink(); }

    // Opens the link on a fresh rig and forgets the waits and boxes so far.
    void open(SimDriverRig& rig)
    {
        ASSERT_EQ(SimDriverRig::openLink(link), 1);
        // Used with traceAfter() later on. The trace itself is not cleared, so this count is what
        // hides the opening commands.
        traced = rig.trace().size();
        clock.clear();
        boxes.shown.clear();
    }

    // The clock and the recorder come before the link, so both are in place for the link's whole
    // life. Waits are recorded through the one and messages through the other.
    FakeClock clock;
    MessageBoxRecorder boxes;
    CameraLink link;
    std::size_t traced = 0;
};

// ---- memory in pieces -------------------------------------------------------

struct PiecesCase {
    const char* name;
    uint32_t length;
    // The expected length of each transaction, in order. The sum equals the length above.
    std::vector<uint32_t> pieces;
};

// The lengths sit on both sides of the 2048-byte limit. A full piece is not followed by an empty
// one, and a length of zero sends nothing yet still counts as success.
const std::vector<PiecesCase> PIECES_CASES = {
    {"nothing", 0, {}},
    {"24 bytes", 24, {24}},
    {"2048 bytes", 2048, {2048}},
    {"2049 bytes", 2049, {2048, 1}},
    {"4097 bytes", 4097, {2048, 2048, 1}},
};

using CameraTransfersPieces = test::WithCase<CameraTransfersTest, PiecesCase>;

TEST_P(CameraTransfersPieces, MemoryMovesInPiecesOfAtMost2048Bytes)
{
    const PiecesCase& c = GetParam();
    constexpr uint32_t ADDRESS = 100;
    SimDriverRig rig;
    open(rig);
    const std::vector<uint8_t> written = pattern(c.length, 0x31);
    // The extra byte at the end is a guard that keeps 0xEE when the read stops at the length. It
    // also means the buffer is not empty in the case of length 0.
    std::vector<uint8_t> read(c.length + 1, 0xEE);
    // One method moves data both ways: false writes to the camera and true reads from it. Its
    // pointer is therefore not const, and the cast is needed to pass the source of a write.
    EXPECT_EQ(
        link.transferCameraMemory(AREA_DEFECT_TABLE, false, ADDRESS, c.length, const_cast<uint8_t*>(written.data())),
        1);
    EXPECT_EQ(link.transferCameraMemory(AREA_DEFECT_TABLE, true, ADDRESS, c.length, read.data()), 1);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), read.begin()));
    EXPECT_EQ(read.back(), 0xEE) << "read past the length";

    // The write (0xFD19) and the read (0xFE19) must be cut up in the same way, so both are held
    // against the same list.
    for (uint32_t operation : {0xFD19u, 0xFE19u}) {
        const std::vector<TraceLine> sent = sentOf(rig.traceAfter(traced), operation);
        ASSERT_EQ(sent.size(), c.pieces.size());
        // Each piece starts where the one before it ended. For 4097 bytes at 100 the parameters
        // are "100,2048,0", "2148,2048,0" and "4196,1,0".
        uint32_t address = ADDRESS;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].field("p"), std::to_string(address) + "," + std::to_string(c.pieces[k]) + ",0");
            EXPECT_EQ(sent[k].number("len"), c.pieces[k]);
            address += c.pieces[k];
        }
    }
    // The pieces follow each other without a pause, and success is silent.
    EXPECT_TRUE(clock.waits().empty());
    EXPECT_TRUE(boxes.shown.empty());
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Lengths, CameraTransfersPieces, ::testing::ValuesIn(PIECES_CASES), test::CaseName());

TEST_F(CameraTransfersTest, AFailedPieceStopsTheTransferAndKeepsThePiecesBefore)
{
    // The fault refuses the second write, so exactly one piece of the three gets into the camera's
    // memory.
    SimDriverRig rig("[[faults]]\noperation = 0xFD31\nuse = 2\nresponse = 0x2002\n");
    open(rig);
    const std::vector<uint8_t> written = pattern(4097, 0x52);
    EXPECT_EQ(link.transferCameraMemory(AREA_RAM_CONFIG, false, 8192, 4097, const_cast<uint8_t*>(written.data())), 0);
    // The refused piece is in the trace as well, which makes two. The third, of a single byte,
    // must not be sent.
    EXPECT_EQ(sentOf(rig.traceAfter(traced), 0xFD31).size(), 2u);

    // The buffer starts as 0xEE so that the zeros found after the first 2048 bytes must have come
    // from the camera. They show that the refused piece left its memory unchanged.
    std::vector<uint8_t> read(4097, 0xEE);
    ASSERT_EQ(link.transferCameraMemory(AREA_RAM_CONFIG, true, 8192, 4097, read.data()), 1);
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 2048, read.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + 2048, read.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(boxes.shown.empty());
}

// ---- exposure settings ------------------------------------------------------

struct PropertySent {
    uint32_t operation;
    uint32_t property;
    uint32_t length;
};

struct SettingsCase {
    const char* name;
    uint32_t shutter;
    uint16_t aperture;
    uint16_t iso;
    std::vector<PropertySent> sent;
};

// Reduces the trace to what an exposure setting consists of. Reading "p" as one number works
// because the property operations send the property code as their sole parameter.
std::vector<PropertySent> propertiesSent(const std::vector<TraceLine>& lines)
{
    std::vector<PropertySent> result;
    for (const TraceLine& line : lines) {
        if (line.command == 5)
            result.push_back(
                {line.operation(), static_cast<uint32_t>(line.number("p")), static_cast<uint32_t>(line.number("len"))});
    }
    return result;
}

// Needed to compare whole vectors of these with EXPECT_EQ, which makes the order of the settings
// part of the check.
bool operator==(const PropertySent& a, const PropertySent& b)
{
    return a.operation == b.operation && a.property == b.property && a.length == b.length;
}

// Makes a failed comparison readable. The raw setting, for example, prints as 1016/d016/1, with
// code and property in hex and the length in decimal.
std::ostream& operator<<(std::ostream& out, const PropertySent& p)
{
    return out << std::hex << p.operation << "/" << p.property << "/" << std::dec << p.length;
}

// The transactions that applyExposureSettings can send. The shutter takes two, as its value is
// read before it is written.
const PropertySent RAW{0x1016, 0xD016, 1};
const PropertySent READ_SHUTTER{0x1015, 0xD100, 4};
const PropertySent SHUTTER{0x1016, 0xD100, 4};
const PropertySent ISO{0x1016, 0x500F, 2};
const PropertySent APERTURE{0x1016, 0x5007, 2};

// A zero means that the setting is not given and is skipped, without even the shutter's read. The
// raw compression type is written in any case and comes first. The aperture goes last, although it
// precedes ISO in the argument list.
const std::vector<SettingsCase> SETTINGS_CASES = {
    {"nothing given", 0, 0, 0, {RAW}},
    {"shutter and ISO", 0x1234, 0, 100, {RAW, READ_SHUTTER, SHUTTER, ISO}},
    {"aperture alone", 0, 56, 0, {RAW, APERTURE}},
    {"everything", 0x00010203, 80, 400, {RAW, READ_SHUTTER, SHUTTER, ISO, APERTURE}},
};

using CameraTransfersSettings = test::WithCase<CameraTransfersTest, SettingsCase>;

TEST_P(CameraTransfersSettings, ExposureSettingsWriteOnlyWhatIsGiven)
{
    const SettingsCase& c = GetParam();
    SimDriverRig rig;
    open(rig);
    EXPECT_EQ(link.applyExposureSettings(c.shutter, c.aperture, c.iso), 1);
    EXPECT_EQ(propertiesSent(rig.traceAfter(traced)), c.sent);
    // There are three waits however many settings are given. A skipped setting still has its
    // pause, so "nothing given" takes as long as "everything".
    EXPECT_EQ(clock.waits(), std::vector<uint32_t>({100, 100, 100}));
    EXPECT_TRUE(boxes.shown.empty());

    // The camera holds the values written, little-endian.
    std::array<uint8_t, 4> value{};
    // These reads come after the traffic has been checked, so they do not disturb the expected
    // list. Shutter 0x00010203 has to come back as the bytes 03, 02, 01, 00.
    if (c.shutter) {
        ASSERT_EQ(link.getDevicePropValue(PROP_SHUTTER, 4, value.data()), 1);
        // The top byte is widened to unsigned before the shift. As a plain int, a value of 0x80 or
        // more would be shifted into the sign bit.
        EXPECT_EQ(value[0] | value[1] << 8 | value[2] << 16 | uint32_t(value[3]) << 24, c.shutter);
    }
    if (c.iso) {
        ASSERT_EQ(link.getDevicePropValue(PTP_PROP_EXPOSURE_INDEX, 2, value.data()), 1);
        EXPECT_EQ(value[0] | value[1] << 8, c.iso);
    }
    if (c.aperture) {
        ASSERT_EQ(link.getDevicePropValue(PTP_PROP_F_NUMBER, 2, value.data()), 1);
        EXPECT_EQ(value[0] | value[1] << 8, c.aperture);
    }
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Settings, CameraTransfersSettings, ::testing::ValuesIn(SETTINGS_CASES), test::CaseName());

struct SettingFailureCase {
    const char* name;
    const char* fault;
    uint32_t shutter;
    uint16_t iso;
    const char* message;
    std::size_t transactions; // sent by applyExposureSettings, the failing one included
    // The pauses completed before the failure. The failing setting adds none, while a skipped
    // shutter still adds its own.
    std::vector<uint32_t> waits;
};

// The fault's "use" counts per operation, so which setting it hits depends on what else is given.
// With a shutter the writes are raw type 1, shutter 2, ISO 3 and aperture 4; without one, use 2 is
// already ISO. The shutter's read is a different operation with a count of its own. A failed read
// gives the same message as a refused write.
const std::vector<SettingFailureCase> SETTING_FAILURE_CASES = {
    {"RawCompressionType refused",
     "operation = 0x1016\nuse = 1\nresponse = 0x2002",
     5,
     100,
     "It is the setting error of RawCompressionType.",
     1,
     {}},
    {"the shutter not read",
     "operation = 0x1015\nuse = 1\nstatus = 5",
     5,
     100,
     "It is the setting error of shutter value.",
     2,
     {}},
    {"the shutter refused",
     "operation = 0x1016\nuse = 2\nresponse = 0x201C",
     5,
     100,
     "It is the setting error of shutter value.",
     3,
     {}},
    {"ISO refused after the shutter",
     "operation = 0x1016\nuse = 3\nresponse = 0x2002",
     5,
     100,
     "It is the setting error of ISO value.",
     4,
     {100}},
    {"ISO refused without a shutter",
     "operation = 0x1016\nuse = 2\nresponse = 0x2002",
     0,
     100,
     "It is the setting error of ISO value.",
     2,
     {100}},
    {"the aperture fails in the driver",
     "operation = 0x1016\nuse = 4\nstatus = 5",
     5,
     100,
     "It is the setting error of a aperture value.",
     5,
     {100, 100}},
};

using CameraTransfersSettingFailure = test::WithCase<CameraTransfersTest, SettingFailureCase>;

TEST_P(CameraTransfersSettingFailure, AFailedSettingIsToldAndEndsTheSettings)
{
    const SettingFailureCase& c = GetParam();
    SimDriverRig rig(std::string("[[faults]]\n") + c.fault + "\n");
    open(rig);
    // The aperture is given in all cases, so work is still left when an earlier setting fails. The
    // transaction count then proves that the method stopped there.
    EXPECT_EQ(link.applyExposureSettings(c.shutter, 28, c.iso), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(rig.traceAfter(traced).size(), c.transactions);
    EXPECT_EQ(clock.waits(), c.waits);
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Faults, CameraTransfersSettingFailure, ::testing::ValuesIn(SETTING_FAILURE_CASES),
                         test::CaseName());

// ---- release ----------------------------------------------------------------

struct ReleaseCase {
    const char* name;
    const char* scenario;
    int result;
    const char* message; // null: none
    // Expected numbers of DeviceReady, event list and GetObjectInfo transactions. A zero shows
    // that a failure ended the release before that stage.
    std::size_t readyPolls;
    std::size_t eventFetches;
    std::size_t infoRequests;
};

// The rows fix the limits from both sides: readiness may take 20 polls and the capture event 60
// fetches. In the scenario eventFetches counts the fetches that pass without the event, so 59
// finds it in the 60th and 60 is too many. The number in a DeviceReady message is the response
// code in eight hex digits, or zeros when the driver itself failed and gave no response.
const std::vector<ReleaseCase> RELEASE_CASES = {
    {"ready at once", "[camera]\nbusyCount = 0\neventFetches = 0\n", 1, nullptr, 1, 1, 1},
    {"busy 19 times, ready at the 20th poll", "[camera]\nbusyCount = 19\neventFetches = 0\n", 1, nullptr, 20, 1, 1},
    {"busy 20 times", "[camera]\nbusyCount = 20\n", 0, "Device Busy error.", 20, 0, 0},
    {"capture event in the 60th fetch", "[camera]\nbusyCount = 0\neventFetches = 59\n", 1, nullptr, 1, 60, 1},
    {"no capture event in 60 fetches", "[camera]\nbusyCount = 0\neventFetches = 60\n", 0, "An event is unacquirable.",
     1, 60, 0},
    {"other events only", "[camera]\nbusyCount = 0\ncaptureEvent = 0\notherEvents = [0x4006, 0xC002]\n", 0,
     "An event is unacquirable.", 1, 60, 0},
    {"the other capture event", "[camera]\nbusyCount = 0\neventFetches = 0\ncaptureEvent = 0xC101\n", 1, nullptr, 1, 1,
     1},
    {"a count beyond what the list holds", "[camera]\nbusyCount = 0\neventFetches = 0\neventCount = 4000\n", 1, nullptr,
     1, 1, 1},
    {"the event list cannot be fetched",
     "[camera]\nbusyCount = 0\n[[faults]]\noperation = 0x90C7\nuse = 1\nstatus = 5\n", 0, "An event is unacquirable.",
     1, 1, 0},
    {"the release fails", "[[faults]]\noperation = 0x90C0\nresponse = 0x2002\n", 0, "Release command error.", 0, 0, 0},
    {"DeviceReady answers General error", "[[faults]]\noperation = 0x90C8\nresponse = 0x2002\n", 0,
     "DeviceReady command error.(00002002)", 1, 0, 0},
    {"DeviceReady answers Invalid parameter", "[[faults]]\noperation = 0x90C8\nresponse = 0x201D\n", 0,
     "DeviceReady command error.(0000201D)", 1, 0, 0},
    {"DeviceReady fails in the driver",
     "[camera]\nbusyCount = 3\n[[faults]]\noperation = 0x90C8\nuse = 2\n"
     "status = 5\n",
     0, "DeviceReady command error.(00000000)", 2, 0, 0},
    {"the picture information cannot be had",
     "[camera]\nbusyCount = 0\neventFetches = 0\n[[faults]]\noperation = 0x1008\nresponse = 0x2009\n", 0,
     "Acquisition command for picture information error.", 1, 1, 1},
};

using CameraTransfersRelease = test::WithCase<CameraTransfersTest, ReleaseCase>;

TEST_P(CameraTransfersRelease, ReleaseWaitsForReadinessAndTheCaptureEvent)
{
    const ReleaseCase& c = GetParam();
    SimDriverRig rig(c.scenario);
    open(rig);
    ObjectInfoRecord info;
    EXPECT_EQ(link.releaseAndWait(info), c.result);
    EXPECT_EQ(boxes.texts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    const std::vector<TraceLine> sent = rig.traceAfter(traced);
    // The release goes out once whatever happens later. Repeating it along with the polls would
    // take further pictures.
    EXPECT_EQ(sentOf(sent, 0x90C0).size(), 1u);
    EXPECT_EQ(sentOf(sent, 0x90C8).size(), c.readyPolls);
    EXPECT_EQ(sentOf(sent, 0x90C7).size(), c.eventFetches);
    EXPECT_EQ(sentOf(sent, 0x1008).size(), c.infoRequests);
    // The record is filled by the last step, so its content is checked for a successful release
    // only.
    if (c.result == 1) {
        EXPECT_GT(info.objectCompressedSize, 0u);
    }
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Releases, CameraTransfersRelease, ::testing::ValuesIn(RELEASE_CASES), test::CaseName());

TEST_F(CameraTransfersTest, ReleaseWaitsAreFixed)
{
    // Two busy answers and one fetch without the event are enough to make each kind of wait
    // appear, so the sequence below fixes both the lengths and their places.
    SimDriverRig rig("[camera]\nbusyCount = 2\neventFetches = 1\n");
    open(rig);
    ObjectInfoRecord info;
    ASSERT_EQ(link.releaseAndWait(info), 1);
    // After the release, per busy answer, after readiness, per fetch without the event.
    EXPECT_EQ(clock.waits(), std::vector<uint32_t>({200, 200, 200, 100, 200}));
}

TEST_F(CameraTransfersTest, APendingDeviceReadyThatNeverEndsIsADriverFailure)
{
    SimDriverRig rig("[[faults]]\noperation = 0x90C8\npending = \"never\"\n");
    // Shortens the bound on a pending call to 100 ms. At 10 ms a poll that makes ten polls, which
    // with the first wait gives the minimum of eleven checked below.
    rig.setEnvironment("PIXADJ_PENDING_TIMEOUT_MS", "100");
    open(rig);
    ObjectInfoRecord info;
    EXPECT_EQ(link.releaseAndWait(info), 0);
    // A call that does not finish brings no response code, so it is reported with zeros like any
    // other driver failure.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"DeviceReady command error.(00000000)"});
    // The wait after the release, then polls of 10 ms: at least the bound's
    // ten, more while the real-time floor of a pending wait has not passed.
    const std::vector<uint32_t> waits = clock.waits();
    ASSERT_GE(waits.size(), 11u);
    EXPECT_EQ(waits.front(), 200u);
    EXPECT_EQ(std::count(waits.begin() + 1, waits.end(), 10u), static_cast<long>(waits.size() - 1));
}

// ---- capture ----------------------------------------------------------------

struct CaptureCase {
    const char* name;
    const char* fault;
    bool roomy; // the buffer holds the picture
    int result;
    std::size_t objectTransfers;
};

// The second row expects no transfer at all: the size is compared with the buffer before GetObject
// is sent. In the third the transfer is sent and refused, hence one transfer with result 0.
const std::vector<CaptureCase> CAPTURE_CASES = {
    {"the picture fits", "", true, 1, 1},
    {"the picture exceeds the buffer", "", false, 0, 0},
    {"GetObject fails", "[[faults]]\noperation = 0x1009\nresponse = 0x2002\n", true, 0, 1},
};

using CameraTransfersCapture = test::WithCase<CameraTransfersTest, CaptureCase>;

TEST_P(CameraTransfersCapture, CaptureBringsTheWholePictureIntoTheBuffer)
{
    const CaptureCase& c = GetParam();
    // The buffer really has this size in all cases. The row for a small buffer just passes a lower
    // capacity, so its memory stays valid whatever the call does.
    constexpr std::size_t CAPACITY = 25'000'000;
    std::vector<uint8_t> buffer(CAPACITY);
    SimDriverRig rig(std::string("[camera]\nbusyCount = 0\neventFetches = 0\n") + c.fault);
    open(rig);
    ObjectInfoRecord info;
    // captureObject takes the picture's size from the record, so a successful release has to come
    // first.
    ASSERT_EQ(link.releaseAndWait(info), 1);
    const uint32_t size = info.objectCompressedSize;
    ASSERT_GT(size, 0u);
    ASSERT_LE(size, CAPACITY);
    // One byte too few is the closest case that must be refused.
    const std::size_t capacity = c.roomy ? buffer.size() : size - 1;
    // Moves the mark past the release, leaving the transfer as the traffic to be checked.
    traced = rig.trace().size();

    EXPECT_EQ(link.captureObject(buffer.data(), capacity, info), c.result);
    EXPECT_EQ(info.objectCompressedSize, size);
    const std::vector<TraceLine> gets = sentOf(rig.traceAfter(traced), 0x1009);
    ASSERT_EQ(gets.size(), c.objectTransfers);
    if (!gets.empty()) {
        EXPECT_EQ(gets[0].number("len"), size);
        EXPECT_EQ(gets[0].number("p"), CAPTURE_OBJECT_HANDLE);
    }
    // The length is passed explicitly because the signature contains a zero byte, at which a plain
    // string literal would end.
    if (c.result == 1) {
        // A RAW file: big-endian TIFF.
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), std::string("MM\0*", 4));
    }
    // Unlike the release, captureObject reports failure by its result alone, without a message
    // box.
    EXPECT_TRUE(boxes.shown.empty());
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Captures, CameraTransfersCapture, ::testing::ValuesIn(CAPTURE_CASES), test::CaseName());

} // namespace
} // namespace pixadj
