// The operation set: what each operation sends, and how the camera's answer
// folds into its result, against the simulated driver library.
#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraLink.h"
#include "camera/ObjectInfoRecord.h"
#include "ovx/driver.h"
#include "ovx/ptp.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/MessageBoxRecorder.h"
#include "support/SimDriverRig.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

using test::FakeClock;
using test::SimDriverRig;
using test::TraceLine;

// Buffers the operations read into or write from.
struct Buffers {
    // getEvents takes a bare pointer and no length, so this array has to cover the whole list that
    // the link reads. Its case below expects a data phase of 1536 bytes.
    std::array<uint8_t, CameraLink::EVENT_LIST_SIZE> events{};
    // The largest transfer in the table, getObject with 4096 bytes, fills this array exactly. A
    // case with a greater length needs a larger array first.
    std::array<uint8_t, 4096> data{};
    ObjectInfoRecord info;
};

// One row of the table that both parameterized tests run: the call to make, and what the driver's
// trace has to show for it. The test with no bound driver uses just the call.
struct OperationCase {
    const char* name;
    std::function<int(CameraLink&, Buffers&)> call;
    uint32_t operation;
    uint32_t parameterCount;
    const char* parameters; // the trace's p field; unchecked when null
    // As the rows show, 0 stands for no data phase, 1 for data read from the camera and 2 for data
    // written to it.
    uint32_t direction;
    uint32_t length;
};

// For the camera memory calls the area shows up in the operation code and not among the
// parameters: area 5 is read with 0xFE31 and written with 0xFD31, area 3 with 0xFE19 and 0xFD19.
// The parameters carry address, length and a zero, so 2 bytes at 445 give "445,2,0". The trace
// prints parameters in decimal, which is why property 0xD100 is expected as "53504" and handle
// 0xFFFF0001 as "4294901761".
const std::vector<OperationCase>& operationCases()
{
    static const std::vector<OperationCase> cases = {
        {"captureMode(on)", [](CameraLink& l, Buffers&) { return l.captureMode(true); }, 0xFC01, 3, "0,0,0", 0, 0},
        {"captureMode(off)", [](CameraLink& l, Buffers&) { return l.captureMode(false); }, 0xFC02, 3, "0,0,0", 0, 0},
        {"readCameraMemory(5, 445, 2)",
         [](CameraLink& l, Buffers& b) { return l.readCameraMemory(AREA_RAM_CONFIG, 445, 2, b.data.data()); }, 0xFE31,
         3, "445,2,0", 1, 2},
        {"readCameraMemory(3, 16, 100)",
         [](CameraLink& l, Buffers& b) { return l.readCameraMemory(AREA_DEFECT_TABLE, 16, 100, b.data.data()); },
         0xFE19, 3, "16,100,0", 1, 100},
        {"writeCameraMemory(5, 5144, 8)",
         [](CameraLink& l, Buffers& b) { return l.writeCameraMemory(AREA_RAM_CONFIG, 5144, 8, b.data.data()); }, 0xFD31,
         3, "5144,8,0", 2, 8},
        {"writeCameraMemory(3, 0, 2048)",
         [](CameraLink& l, Buffers& b) { return l.writeCameraMemory(AREA_DEFECT_TABLE, 0, 2048, b.data.data()); },
         0xFD19, 3, "0,2048,0", 2, 2048},
        {"setCcdPower(true)", [](CameraLink& l, Buffers&) { return l.setCcdPower(true); }, 0xFC41, 3, "0,0,0", 0, 0},
        {"setCcdPower(false)", [](CameraLink& l, Buffers&) { return l.setCcdPower(false); }, 0xFC42, 3, "0,0,0", 0, 0},
        {"flashUpdate(14)", [](CameraLink& l, Buffers&) { return l.flashUpdate(14); }, 0xFC32, 3, "0,0,0", 0, 0},
        {"setProc(0x85)", [](CameraLink& l, Buffers&) { return l.setProc(0x85); }, 0xFC61, 3, "133,0,0", 0, 0},
        {"getDevicePropValue(0xD100, 4)",
         [](CameraLink& l, Buffers& b) { return l.getDevicePropValue(PROP_SHUTTER, 4, b.data.data()); }, 0x1015, 1,
         "53504", 1, 4},
        {"setDevicePropValue(0x5004, 1)",
         [](CameraLink& l, Buffers& b) {
             // This is the byte to be written. The expectations cover the property (0x5004, which
             // is 20484) and the length, not the value itself.
             b.data[0] = 3;
             return l.setDevicePropValue(PTP_PROP_COMPRESSION_SETTING, 1, b.data.data());
         },
         0x1016, 1, "20484", 2, 1},
        {"startRelease()", [](CameraLink& l, Buffers&) { return l.startRelease(); }, 0x90C0, 1, "4294967295", 0, 0},
        {"deviceReady()", [](CameraLink& l, Buffers&) { return l.deviceReady(); }, 0x90C8, 0, nullptr, 0, 0},
        {"getEvents()", [](CameraLink& l, Buffers& b) { return l.getEvents(b.events.data()); }, 0x90C7, 0, nullptr, 1,
         1536},
        {"getObjectInfo(0xFFFF0001)",
         [](CameraLink& l, Buffers& b) { return l.getObjectInfo(CAPTURE_OBJECT_HANDLE, b.info); }, 0x1008, 1,
         "4294901761", 1, 1596},
        {"getObject(0xFFFF0001, 4096)",
         [](CameraLink& l, Buffers& b) { return l.getObject(CAPTURE_OBJECT_HANDLE, 4096, b.data.data()); }, 0x1009, 1,
         "4294901761", 1, 4096},
    };
    return cases;
}

// Gathers the record's numbers in a tuple so that two records can be compared with one EXPECT_EQ.
// A field missing from this list can change without the comparison noticing.
auto fields(const ObjectInfoRecord& r)
{
    return std::make_tuple(r.storageId, r.objectFormat, r.protectionStatus, r.objectCompressedSize, r.thumbFormat,
                           r.thumbCompressedSize, r.thumbPixWidth, r.thumbPixHeight, r.imagePixWidth, r.imagePixHeight,
                           r.imageBitDepth);
}

// The clock is declared before the link, so it exists first and outlives it. TearDown closes the
// link even when a failed ASSERT has left the test body early.
class CameraOperationsTest : public ::testing::Test {
protected:
    void TearDown() override { (void)link.closeLink(); }

    FakeClock clock;
    CameraLink link;
};

using CameraOperation = test::WithCase<CameraOperationsTest, OperationCase>;

TEST_P(CameraOperation, EachOperationSendsItsCodeParametersAndDataPhase)
{
    const OperationCase& c = GetParam();
    SimDriverRig rig;
    ASSERT_EQ(SimDriverRig::openLink(link), 1);
    // Opening the link leaves lines in the trace as well. The count taken here separates them from
    // what the call under test sends.
    const std::size_t before = rig.trace().size();
    Buffers buffers;
    c.call(link, buffers);
    const std::vector<TraceLine> sent = rig.traceAfter(before);
    // This has to be an ASSERT, since the checks below index the first line. It also fails a call
    // that splits its work or repeats it.
    ASSERT_EQ(sent.size(), 1u);
    // Command 5 is the driver command that carries camera operations. The operation code itself is
    // a field inside it.
    EXPECT_EQ(sent[0].command, 5);
    EXPECT_EQ(sent[0].operation(), c.operation);
    EXPECT_EQ(sent[0].number("np"), c.parameterCount);
    // Rows with no parameters hold null here, and the count in "np" is then the check that none
    // were sent.
    if (c.parameters) {
        EXPECT_EQ(sent[0].field("p"), c.parameters);
    }
    EXPECT_EQ(sent[0].number("dir"), c.direction);
    EXPECT_EQ(sent[0].number("len"), c.length);
}

TEST_P(CameraOperation, WithoutABoundDriverNothingIsSent)
{
    // The rig is set up although the link is not opened, so that a call reaching the driver would
    // show in its trace. No baseline count is needed, because even the opening commands are absent
    // and the trace must be empty.
    SimDriverRig rig;
    (void)link.resetLink();
    (void)link.closeLink();
    Buffers buffers;
    EXPECT_EQ(GetParam().call(link, buffers), 0);
    EXPECT_TRUE(rig.trace().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, CameraOperation, ::testing::ValuesIn(operationCases()), test::CaseName());

TEST_F(CameraOperationsTest, WithoutABoundDriverNoTransactionIsSent)
{
    SimDriverRig rig;
    (void)link.resetLink();
    (void)link.closeLink();
    // Calls transact directly, because the table above reaches it through the named operations at
    // most. The refusal has to hold at this level too.
    OperationBlock operation{};
    operation.operationCode = PTP_OP_GET_DEVICE_INFO;
    EXPECT_EQ(link.transact(operation, DATA_NONE, 0, nullptr), 0);
    EXPECT_TRUE(rig.trace().empty());
}

// The link is open here, so each 0 comes from the arguments and not from a missing driver. The
// values sit next to accepted ones: 14 is a valid flash update and 13 is not, areas 3 and 5 exist
// while 4 and 0 do not, and a property value may have neither 0 nor 256 bytes.
TEST_F(CameraOperationsTest, RequestsWithoutAnOperationAreRefusedUnsent)
{
    SimDriverRig rig;
    ASSERT_EQ(SimDriverRig::openLink(link), 1);
    const std::size_t before = rig.trace().size();
    std::array<uint8_t, 256> data{};
    EXPECT_EQ(link.flashUpdate(13), 0);
    EXPECT_EQ(link.readCameraMemory(4, 0, 2, data.data()), 0);
    EXPECT_EQ(link.writeCameraMemory(0, 0, 2, data.data()), 0);
    EXPECT_EQ(link.getDevicePropValue(PROP_SHUTTER, 0, data.data()), 0);
    EXPECT_EQ(link.setDevicePropValue(PROP_SHUTTER, 256, data.data()), 0);
    EXPECT_EQ(rig.trace().size(), before);
}

// The three calls fold one answer differently. captureMode reduces it to 1 or 0, while deviceReady
// and transact hand on the response code. Device_Busy therefore gives 0, 0x2019 and 0x2019, but a
// driver failure gives 0 in all three, as no response came back.
struct AnswerCase {
    const char* name;
    const char* fault;
    int captureMode; // captureMode(on)
    int deviceReady;
    int transact; // transact of SystemIn
};

const std::vector<AnswerCase> ANSWER_CASES = {
    {"OK", "", 1, 1, 1},
    {"Device_Busy", "response = 0x2019\n", 0, 0x2019, 0x2019},
    {"General error", "response = 0x2002\n", 0, 0x2002, 0x2002},
    {"driver failure", "status = 5\n", 0, 0, 0},
};

using CameraOperationAnswer = test::WithCase<CameraOperationsTest, AnswerCase>;

TEST_P(CameraOperationAnswer, TheAnswerFoldsIntoTheResult)
{
    const AnswerCase& c = GetParam();
    std::string faults;
    // Each fault entry names one operation, so the same answer is written out twice: once for the
    // SystemIn code that transact and captureMode share, and once for DeviceReady. The OK row has
    // an empty fault and adds no entry.
    if (*c.fault) {
        for (const char* operation : {"0xFC01", "0x90C8"})
            faults += std::string("[[faults]]\noperation = ") + operation + "\n" + c.fault;
    }
    // With busyCount at 0 the simulated camera is ready at once, so a busy answer can come from
    // the fault entry alone.
    SimDriverRig rig("[camera]\nbusyCount = 0\n" + faults);
    ASSERT_EQ(SimDriverRig::openLink(link), 1);
    OperationBlock systemIn{};
    systemIn.operationCode = VENDOR_OP_SYSTEM_IN;
    systemIn.parameterCount = 3;
    // The direction is taken modulo 256: 256 is no data phase.
    EXPECT_EQ(link.transact(systemIn, 256, 0, nullptr), c.transact);
    EXPECT_EQ(rig.transactions().back().number("dir"), 0u);
    EXPECT_EQ(link.captureMode(true), c.captureMode);
    EXPECT_EQ(link.deviceReady(), c.deviceReady);
    (void)link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(Answers, CameraOperationAnswer, ::testing::ValuesIn(ANSWER_CASES), test::CaseName());

TEST_F(CameraOperationsTest, CameraMemoryKeepsWhatIsWritten)
{
    SimDriverRig rig("[camera]\nbodyFlag = 0x80\n");
    ASSERT_EQ(SimDriverRig::openLink(link), 1);

    uint8_t flag[2] = {};
    ASSERT_EQ(link.readCameraMemory(AREA_RAM_CONFIG, RAM_CONFIG_BODY_FLAG_ADDRESS, 2, flag), 1);
    EXPECT_EQ(flag[0], 0x80);

    // Both areas use address 1000 but get different bytes: area 3 gets 48 to 71 and area 5 gets 80
    // to 103. The ranges do not overlap, so a read that went to the wrong area would not match.
    for (uint8_t area : {uint8_t(AREA_DEFECT_TABLE), uint8_t(AREA_RAM_CONFIG)}) {
        SCOPED_TRACE(int(area));
        std::array<uint8_t, 24> written{};
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<uint8_t>(std::size_t{area} * 16 + i);
        std::array<uint8_t, 24> read{};
        ASSERT_EQ(link.writeCameraMemory(area, 1000, written.size(), written.data()), 1);
        ASSERT_EQ(link.readCameraMemory(area, 1000, read.size(), read.data()), 1);
        EXPECT_EQ(read, written);
    }
}

TEST_F(CameraOperationsTest, ObjectInfoComesFromTheDatasetOrNotAtAll)
{
    // The fault hits the second use of GetObjectInfo. The first is the one that releaseAndWait
    // makes and must succeed; the second is the direct call at the end.
    SimDriverRig rig("[camera]\nbusyCount = 0\neventFetches = 0\n"
                     "[[faults]]\noperation = 0x1008\nuse = 2\nresponse = 0x2009\n");
    // releaseAndWait reports its failures in message boxes. The recorder takes them in place of a
    // real dialog.
    test::MessageBoxRecorder boxes;
    ASSERT_EQ(SimDriverRig::openLink(link), 1);
    ObjectInfoRecord info;
    ASSERT_EQ(link.releaseAndWait(info), 1);
    EXPECT_GT(info.objectCompressedSize, 0u);
    EXPECT_EQ(info.imagePixWidth, 3904u);
    EXPECT_EQ(info.imagePixHeight, 2616u);

    // A failed GetObjectInfo leaves the record as it was.
    ObjectInfoRecord untouched;
    // Distinct values let the comparison catch a record that was cleared, or partly filled, before
    // the failure was noticed.
    untouched.storageId = 0x01020304;
    untouched.objectCompressedSize = 77;
    untouched.imageBitDepth = 9;
    ObjectInfoRecord failed = untouched;
    EXPECT_EQ(link.getObjectInfo(CAPTURE_OBJECT_HANDLE, failed), 0);
    EXPECT_EQ(fields(failed), fields(untouched));
}

} // namespace
} // namespace pixadj
