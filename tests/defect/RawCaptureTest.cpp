// One test exposure through the engine against the simulated camera: the
// settings it writes and their order, the waits, the codes of a failing
// step, and the unpacked frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/CameraLink.h"
#include "defect/DefectAdjuster.h"
#include "defect/RawImageReader.h"
#include "defect/WindowRefresher.h"
#include "ovx/ptp.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModuleState.h"
#include "support/SimDriverRig.h"

namespace pixadj {
namespace {

using test::moduleState;

using test::TraceLine;

// Stands in for the window that the engine refreshes, so a capture can run without any user
// interface.
class QuietWindow : public WindowRefresher {
public:
    void refreshNow() override {}
};

// The camera answers at once: no busy polls, the capture event in the first fetch.
const std::string PROMPT_CAMERA = "[camera]\nbusyCount = 0\neventFetches = 0\n";

// A transaction as (operation, first parameter).
using Sent = std::pair<uint32_t, uint64_t>;

// Turns the rig's trace into the list of transactions, leaving out the first skip lines. Only
// lines with command 5 count as transactions.
std::vector<Sent> sentAfter(const test::SimDriverRig& rig, std::size_t skip)
{
    std::vector<Sent> sent;
    for (const TraceLine& line : rig.traceAfter(skip)) {
        // strtoull stops at the first character that is not a digit, so only the first parameter
        // is kept, and an empty field gives 0.
        if (line.command == 5)
            sent.push_back({line.operation(), std::strtoull(line.field("p").c_str(), nullptr, 10)});
    }
    return sent;
}

// A rig with the link open, an engine on the example grid and a clock that
// only records; the waits and trace lines of the opening are set aside.
class Capture {
public:
    // The link is placed in the shared module state and opened before the engine is built on that
    // state. The result of opening is only stored, because a constructor cannot use ASSERT; each
    // test checks opened first.
    explicit Capture(const std::string& scenario) : rig(scenario)
    {
        rig.dir().copyExample("STD.DAT");
        AdjustmentState& state = moduleState();
        state.detectMaxCount = 10;
        state.cameraLink = std::make_unique<CameraLink>();
        opened = test::SimDriverRig::openLink(*state.cameraLink) == 1;
        engine = std::make_unique<DefectAdjuster>(moduleState(), window);
        // Taken last, so that transactions sent while opening the link and building the engine do
        // not count as part of the capture.
        skip = rig.trace().size();
        clock.clear();
    }
    ~Capture()
    {
        // The engine goes before the link it works with. The module state outlives the test, so
        // the link and the count are put back here; adjustKind and the shutter are not, and each
        // test sets those it uses.
        engine.reset();
        AdjustmentState& state = moduleState();
        (void)state.cameraLink->closeLink();
        state.cameraLink.reset();
        state.detectMaxCount = 0;
    }

    // Asks the camera itself for a property, so a test sees what arrived there and not just what
    // was sent. A failed read is reported and gives 0.
    uint32_t readProperty(uint16_t code, uint32_t size)
    {
        uint32_t value = 0;
        EXPECT_EQ(moduleState().cameraLink->getDevicePropValue(code, size, &value), 1);
        return value;
    }

    // Declared first and therefore destroyed last: the camera is still there when the destructor
    // closes the link.
    test::SimDriverRig rig;
    test::FakeClock clock;
    test::MessageBoxRecorder boxes;
    QuietWindow window;
    std::unique_ptr<DefectAdjuster> engine;
    bool opened = false;
    std::size_t skip = 0;
};

// adjustKind chooses between the two shutters, and written is what must reach the camera.
struct ShutterCase {
    std::string name;
    uint8_t adjustKind;
    uint32_t blackShutter;
    uint32_t whiteShutter;
    std::optional<uint32_t> written; // the shutter value sent, if any
};

TEST(RawCaptureTest, SettingsInOrderThenTheExposure)
{
    const std::vector<ShutterCase> cases = {
        {"compensation 1 takes the black shutter", 0, 8000, 1000000, 8000},
        {"compensation 2 takes the white shutter", 1, 8000, 1000000, 1000000},
        {"any other kind takes the white shutter too", 2, 8000, 1000000, 1000000},
        {"a shutter of 0 leaves the camera's setting", 0, 0, 1000000, std::nullopt},
    };
    for (const ShutterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture(PROMPT_CAMERA);
        ASSERT_TRUE(capture.opened);
        // Checks that the engine was set up properly before the capture, so a bad grid file is not
        // mistaken for a capture error.
        ASSERT_EQ(capture.engine->lastResult(), 1);
        AdjustmentState& state = moduleState();
        state.adjustKind = c.adjustKind;
        state.blackShutter = c.blackShutter;
        state.whiteShutter = c.whiteShutter;

        ASSERT_EQ(capture.engine->captureRaw(), 1);

        std::vector<Sent> expected = {{PTP_OP_SET_DEVICE_PROP_VALUE, PROP_RAW_COMPRESSION_TYPE}};
        // A written shutter is read first and then set, which makes two transactions. With a
        // shutter of 0 both are absent and the rest of the sequence is unchanged.
        if (c.written) {
            expected.push_back({PTP_OP_GET_DEVICE_PROP_VALUE, PROP_SHUTTER});
            expected.push_back({PTP_OP_SET_DEVICE_PROP_VALUE, PROP_SHUTTER});
        }
        const std::vector<Sent> rest = {
            {PTP_OP_SET_DEVICE_PROP_VALUE, PTP_PROP_EXPOSURE_INDEX},
            {VENDOR_OP_SET_PROC, 0},
            {PTP_OP_SET_DEVICE_PROP_VALUE, PTP_PROP_COMPRESSION_SETTING},
            {VENDOR_OP_START_RELEASE, 0xFFFFFFFF},
            {VENDOR_OP_DEVICE_READY, 0},
            {VENDOR_OP_GET_EVENTS, 0},
            {PTP_OP_GET_OBJECT_INFO, CAPTURE_OBJECT_HANDLE},
            {PTP_OP_GET_OBJECT, CAPTURE_OBJECT_HANDLE},
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        const std::vector<Sent> sent = sentAfter(capture.rig, capture.skip);
        // Has to be an ASSERT: the loop below indexes both lists with the same i.
        ASSERT_EQ(sent.size(), expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].first, expected[i].first) << "transaction " << i;
            // An expected parameter of 0 means that only the operation is compared.
            if (expected[i].second) {
                EXPECT_EQ(sent[i].second, expected[i].second) << "transaction " << i;
            }
        }
        // 300 ms in the settings, 300 + 300 + 100 here, 300 in the release.
        EXPECT_EQ(capture.clock.waits(), (std::vector<uint32_t>{100, 100, 100, 300, 300, 100, 200, 100}));

        // When no shutter was sent, the simulated camera still reports 0.
        EXPECT_EQ(capture.readProperty(PROP_SHUTTER, 4), c.written.value_or(0));
        EXPECT_EQ(capture.readProperty(PTP_PROP_EXPOSURE_INDEX, 2), 100u);
        EXPECT_EQ(capture.readProperty(PTP_PROP_COMPRESSION_SETTING, 1), 3u);
        EXPECT_TRUE(capture.boxes.shown.empty());
    }
}

TEST(RawCaptureTest, TheFrameLandsInSamples)
{
    Capture capture(PROMPT_CAMERA +
                    "[sensor]\nnoise = 0\ndefects = [ { x = 1953, y = 1309, kind = \"fixed\", strength = 77 } ]\n");
    ASSERT_TRUE(capture.opened);
    moduleState().adjustKind = 0;
    moduleState().blackShutter = 8000;
    ASSERT_EQ(capture.engine->captureRaw(), 1);

    const uint16_t* samples = capture.engine->samples().data();
    // The index is row times line width plus column. A frame shifted by one sample or row would
    // show the normal level of about 2000 here instead of 77.
    EXPECT_EQ(samples[1309 * PIXELS_PER_LINE + 1953], 77);
    // Averages are in tenths of a sample step, hence the division below. The window holds the
    // planted pixel, but that one sits on an odd row and odd column, which is element 1, and so
    // cannot disturb element 0.
    const std::array<uint16_t, 4> centre =
        RawImageReader().channelAverages(samples, 1802, 300, 1158, 300, PIXELS_PER_LINE);
    EXPECT_NEAR(centre[0] / 10.0, 2000, 20);
    // The file in rawFile is the camera's RAW, big-endian TIFF.
    EXPECT_EQ(std::string(capture.engine->rawFile().data(), capture.engine->rawFile().data() + 4),
              std::string("MM\0*", 4));
}

struct FailureCase {
    std::string name;
    std::string fault;
    ResultCode result;
    std::optional<std::string> box;
    uint32_t lastOperation; // the last transaction sent
};

// Makes a scenario entry that lets the camera answer the given use of an operation with response
// 0x2002. Uses count from 1.
std::string responseFault(const std::string& operation, int use)
{
    return "[[faults]]\noperation = " + operation + "\nuse = " + std::to_string(use) + "\nresponse = 0x2002\n";
}

// Failures up to the CompressionSetting write give 169, and those from the release on give 170.
// Use 4 of 0x1016 is the CompressionSetting only because the shutter is written:
// RawCompressionType, shutter, exposure index, then this one.
const std::vector<FailureCase> FAILURE_CASES = {
    {"the exposure settings", responseFault("0x1016", 1), 169, "It is the setting error of RawCompressionType.",
     PTP_OP_SET_DEVICE_PROP_VALUE},
    {"setProc", responseFault("0xFC61", 1), 169, std::nullopt, VENDOR_OP_SET_PROC},
    {"the CompressionSetting write", responseFault("0x1016", 4), 169, std::nullopt, PTP_OP_SET_DEVICE_PROP_VALUE},
    {"the release", responseFault("0x90C0", 1), 170, "Release command error.", VENDOR_OP_START_RELEASE},
    {"the object information", responseFault("0x1008", 1), 170, "Acquisition command for picture information error.",
     PTP_OP_GET_OBJECT_INFO},
    {"the transfer", responseFault("0x1009", 1), 170, std::nullopt, PTP_OP_GET_OBJECT},
};

class RawCaptureFailure : public ::testing::TestWithParam<FailureCase> {};

// The shutter must not be 0 here, or the fault on the fourth property write would never be
// reached.
TEST_P(RawCaptureFailure, AFailingStepEndsTheCaptureWithItsCode)
{
    const FailureCase& c = GetParam();
    Capture capture(PROMPT_CAMERA + c.fault);
    ASSERT_TRUE(capture.opened);
    moduleState().adjustKind = 0;
    moduleState().blackShutter = 8000;

    EXPECT_EQ(capture.engine->captureRaw(), c.result);
    const std::vector<Sent> sent = sentAfter(capture.rig, capture.skip);
    ASSERT_FALSE(sent.empty());
    // The refused transaction is itself in the trace, so being last proves that nothing was sent
    // after it.
    EXPECT_EQ(sent.back().first, c.lastOperation);
    if (c.box) {
        ASSERT_EQ(capture.boxes.shown.size(), 1u);
        EXPECT_EQ(capture.boxes.shown[0].text, *c.box);
    } else {
        EXPECT_TRUE(capture.boxes.shown.empty());
    }
    // Nothing was unpacked: the samples are still zero.
    EXPECT_EQ(capture.engine->samples()[1308 * PIXELS_PER_LINE + 1952], 0);
}

// CaseName derives the test names from the name field of the cases.
INSTANTIATE_TEST_SUITE_P(Steps, RawCaptureFailure, ::testing::ValuesIn(FAILURE_CASES), test::CaseName());

} // namespace
} // namespace pixadj
