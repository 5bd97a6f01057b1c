// The PTP container layer over an emulated camera with real packet
// boundaries: data phases of every direction and awkward length, zero-length
// packets, the recovery of failed transactions, answers out of the usual
// order, and unplugging.
#include <gtest/gtest.h>

#include <functional>

#include "ovx/ptp.h"
#include "support/CaseName.h"
#include "support/usb/ClassRequestText.h"
#include "support/usb/CountingClock.h"
#include "support/usb/EmulatedPtpDevice.h"
#include "support/usb/HeardEvents.h"
#include "usb/EventReader.h"
#include "usb/PtpChannel.h"

namespace ovxusb {
namespace {

using test::EmulatedAnswer;
using test::EmulatedPtpDevice;
using test::HeardEvents;
using test::ReceivedOperation;

// The one operation the emulated camera is set up to move data for. servePayload ties the data
// phase to this code, so other operations sent in the same test, such as PTP_OP_GET_DEVICE_INFO,
// get a bare response.
constexpr uint16_t OPERATION = 0x9101;

// Bytes that show a lost, repeated or swapped packet. i * 131 alone repeats every 256 bytes, so
// all 512-byte blocks would look the same; i >> 9 shifts each block by one. With seed 0, byte 0 is
// 0 and byte 512 is 67072 + 1, which is 1 after the cast. The whole sequence repeats only after
// 256 such blocks, 131072 bytes.
std::vector<uint8_t> pattern(std::size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + seed + (i >> 9));
    return bytes;
}

// Makes one string of a list so that a comparison with "" prints the lines themselves when it
// fails. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

const char* phaseName(DataPhase phase)
{
    return phase == DataPhase::In ? "in" : phase == DataPhase::Out ? "out" : "none";
}

PtpOperation operationWith(std::vector<uint32_t> parameters, uint16_t code = OPERATION)
{
    PtpOperation operation;
    operation.code = code;
    operation.parameterCount = static_cast<uint32_t>(parameters.size());
    std::copy(parameters.begin(), parameters.end(), operation.parameters.begin());
    return operation;
}

// A camera that sends `payload` for a data phase in, takes one for a data
// phase out, and answers OK with the number of payload bytes.
void servePayload(EmulatedPtpDevice& device, DataPhase phase, const std::vector<uint8_t>& payload)
{
    // The device has to know beforehand which operation is followed by data from the host; without
    // this it answers straight after the command, as the test of an early answer below relies on.
    if (phase == DataPhase::Out)
        device.expectDataOut(OPERATION);
    // The handler holds the payload by reference, so the caller's vector must outlive every
    // transaction run on the device.
    device.setHandler([phase, &payload](const ReceivedOperation& operation) {
        EmulatedAnswer answer;
        answer.sendsData = phase == DataPhase::In && operation.code == OPERATION;
        if (answer.sendsData)
            answer.data = payload;
        // After data out this is the count the camera received, so the host's bytes are checked
        // from the far end. Otherwise it is the payload's size, which is 0 for a case with no
        // data.
        answer.responseParameters = {static_cast<uint32_t>(operation.hadData ? operation.data.size() : payload.size())};
        return answer;
    });
}

// The length is that of the payload alone; the container on the pipe is 12 bytes longer. The
// packet is the bulk packet size given to the device.
struct DataPhaseCase {
    DataPhase phase;
    uint32_t length;
    std::size_t packet;
};

class UsbDataPhase : public ::testing::TestWithParam<DataPhaseCase> {};

// Every length ends its containers differently: in the first packet, on a
// packet boundary (a zero-length packet follows), or deep in a stream that
// goes straight between the pipe and the caller's buffer.
TEST_P(UsbDataPhase, MovesEveryByteInWholePacketsAndEndsContainersCleanly)
{
    const DataPhaseCase c = GetParam();
    EmulatedPtpDevice device(c.packet);
    const std::vector<uint8_t> payload = pattern(c.length, c.length);
    servePayload(device, c.phase, payload);
    PtpChannel channel(device);

    // Data in starts from a filler, so bytes the channel never wrote differ from the payload
    // nearly everywhere.
    std::vector<uint8_t> buffer = c.phase == DataPhase::Out ? payload : std::vector<uint8_t>(c.length, 0xEE);
    PtpResponse response;
    uint32_t received = 0;
    ASSERT_EQ(channel.transact(operationWith({7, 8}), c.phase, buffer.data(), c.length, response, &received),
              ChannelStatus::Ok);

    EXPECT_EQ(response.code, PTP_RC_OK);
    ASSERT_EQ(response.parameterCount, 1u);
    EXPECT_EQ(response.parameters[0], c.length);
    std::vector<ReceivedOperation> operations = device.operations();
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].parameters, (std::vector<uint32_t>{7, 8}));
    if (c.phase == DataPhase::In) {
        EXPECT_EQ(received, c.length);
        EXPECT_TRUE(buffer == payload);
    } else {
        // Data out of length 0 still has a data phase: a container of nothing but its header goes
        // out, and hadData must be true with no bytes in it.
        EXPECT_EQ(operations[0].hadData, c.phase == DataPhase::Out);
        EXPECT_TRUE(operations[0].data == (c.phase == DataPhase::Out ? payload : std::vector<uint8_t>{}));
    }
    // Only the first transfer (512 bytes at most) and a tail of less than a
    // packet pass through a buffer of the channel's own.
    EXPECT_GE(device.bytesMovedWithin(buffer.data(), buffer.data() + buffer.size()) + 512 + c.packet, c.length);
    EXPECT_EQ(joined(device.violations()), "");

    // The pipes are in step for the next transaction.
    ASSERT_EQ(channel.transact(operationWith({}, PTP_OP_GET_DEVICE_INFO), DataPhase::None, nullptr, 0, response),
              ChannelStatus::Ok);
    EXPECT_EQ(joined(device.violations()), "");
}

// The lengths are chosen with the 12-byte header in mind. With 512-byte packets, 499 makes 511
// bytes, one short packet; 500 makes exactly one full packet, 1012 two, and 1048564 makes 1048576
// bytes, again whole packets. With 64, 52 and 116 fill one and two packets while 1000 ends in a
// short one; with 1024, 1012 and 3060 fill one and three.
std::vector<DataPhaseCase> dataPhaseCases()
{
    std::vector<DataPhaseCase> cases;
    for (DataPhase phase : {DataPhase::In, DataPhase::Out}) {
        for (uint32_t length : {0u, 1u, 499u, 500u, 512u, 1012u, 1024u, 1048564u, 25000000u})
            cases.push_back({phase, length, 512});
        for (uint32_t length : {52u, 116u, 1000u})
            cases.push_back({phase, length, 64});
        for (uint32_t length : {1012u, 3060u})
            cases.push_back({phase, length, 1024});
    }
    cases.push_back({DataPhase::None, 0, 512});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lengths, UsbDataPhase, ::testing::ValuesIn(dataPhaseCases()),
                         [](const ::testing::TestParamInfo<DataPhaseCase>& param) {
                             // Gives names such as in_500_packet512. The phase, length and packet
                             // together must stay unique, as the framework refuses two cases of
                             // the same name.
                             return std::string(phaseName(param.param.phase)) + "_" +
                                    std::to_string(param.param.length) + "_packet" + std::to_string(param.param.packet);
                         });

struct DataInCase {
    uint32_t sent;
    uint32_t capacity;
};

// Only 100 into 600 fits. With 1536 into 1024 and 512-byte packets, the first packet brings 500
// bytes of payload and the second 512, so a full third packet meets just 12 bytes of room.
// Capacity 0 drops everything, and 25000000 into 1 drops nearly all of a long stream.
const DataInCase DATA_IN_CASES[] = {
    {1000, 600}, {100, 600}, {5000, 0}, {25000000, 1}, {1536, 1024},
};

class UsbDataPhaseIn : public ::testing::TestWithParam<DataInCase> {};

TEST_P(UsbDataPhaseIn, KeepsWhatFitsTheBufferAndTellsHowMuchCame)
{
    const DataInCase& c = GetParam();
    EmulatedPtpDevice device;
    const std::vector<uint8_t> payload = pattern(c.sent, 3);
    servePayload(device, DataPhase::In, payload);
    PtpChannel channel(device);

    // Sixteen bytes beyond the stated capacity act as a guard against writing too far, and keep
    // the pointer valid when the capacity is 0.
    std::vector<uint8_t> buffer(c.capacity + 16, 0xEE);
    PtpResponse response;
    uint32_t received = 0;
    ASSERT_EQ(channel.transact(operationWith({}), DataPhase::In, buffer.data(), c.capacity, response, &received),
              ChannelStatus::Ok);
    // The count reported is what was stored, not what the camera sent: 1000 bytes into 600 reports
    // 600, and 100 into 600 reports 100.
    const uint32_t kept = std::min(c.sent, c.capacity);
    EXPECT_EQ(received, kept);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + kept, buffer.begin()));
    // Covers the guard and any unused room: for 100 into 600, the last 516 bytes must be
    // untouched.
    EXPECT_TRUE(std::all_of(buffer.begin() + kept, buffer.end(), [](uint8_t byte) { return byte == 0xEE; }));
    // The surplus must have been read off the pipe for this to succeed. The handler still sends
    // data for OPERATION, so the channel also has to get past a data container in a transaction
    // that asked for none.
    EXPECT_EQ(channel.transact(operationWith({}), DataPhase::None, nullptr, 0, response), ChannelStatus::Ok);
    EXPECT_EQ(joined(device.violations()), "");
}

INSTANTIATE_TEST_SUITE_P(Capacities, UsbDataPhaseIn, ::testing::ValuesIn(DATA_IN_CASES),
                         [](const ::testing::TestParamInfo<DataInCase>& param) {
                             return std::to_string(param.param.sent) + "_bytes_into_" +
                                    std::to_string(param.param.capacity);
                         });

TEST(UsbZeroLengthPackets, AreSkippedWhetherTheCameraSendsThemOrNot)
{
    for (bool sends : {true, false}) {
        // With the header, 500 and 1012 end exactly on a 512-byte packet boundary, where a
        // zero-length packet may follow. 1024 makes 1036 bytes and ends in a short packet, so
        // there the setting should make no difference.
        for (uint32_t length : {500u, 1012u, 1024u}) {
            SCOPED_TRACE(std::string(sends ? "with" : "without") + " zero-length packets, " + std::to_string(length));
            EmulatedPtpDevice device;
            device.setSendsZeroLengthPackets(sends);
            const std::vector<uint8_t> payload = pattern(length, 9);
            servePayload(device, DataPhase::In, payload);
            PtpChannel channel(device);
            std::vector<uint8_t> buffer(length);
            PtpResponse response;
            ASSERT_EQ(channel.transact(operationWith({}), DataPhase::In, buffer.data(), length, response),
                      ChannelStatus::Ok);
            EXPECT_TRUE(buffer == payload);
            // The same transaction again, because an empty packet left in the pipe by the first
            // would only be met by the next read.
            ASSERT_EQ(channel.transact(operationWith({}), DataPhase::In, buffer.data(), length, response),
                      ChannelStatus::Ok);
            EXPECT_TRUE(buffer == payload);
        }
    }
}

// The channel's status and the camera's answer are separate: a transaction that ran to its
// response is ChannelStatus::Ok even when the response code is an error. Callers have to look at
// both.
TEST(UsbResponse, PassesEveryCodeAndItsParametersUp)
{
    struct Case {
        uint16_t code;
        std::vector<uint32_t> parameters;
    };
    // The cases run from no parameters to five, and one has all bits set, so a parameter treated
    // as signed or cut short would show.
    for (const Case& c :
         {Case{PTP_RC_OK, {}}, Case{PTP_RC_DEVICE_BUSY, {}}, Case{PTP_RC_GENERAL_ERROR, {1, 2, 3, 4, 5}},
          Case{PTP_RC_INVALID_OBJECT_HANDLE, {0xFFFFFFFF}}}) {
        SCOPED_TRACE(c.code);
        EmulatedPtpDevice device;
        device.setHandler([&c](const ReceivedOperation&) {
            EmulatedAnswer answer;
            answer.responseCode = c.code;
            answer.responseParameters = c.parameters;
            return answer;
        });
        PtpChannel channel(device);
        PtpResponse response;
        ASSERT_EQ(channel.transact(operationWith({1}), DataPhase::None, nullptr, 0, response), ChannelStatus::Ok);
        EXPECT_EQ(response.code, c.code);
        ASSERT_EQ(response.parameterCount, c.parameters.size());
        EXPECT_TRUE(std::equal(c.parameters.begin(), c.parameters.end(), response.parameters.begin()));
    }
}

TEST(UsbResponse, InPlaceOfTheDataLeavesTheBufferAlone)
{
    EmulatedPtpDevice device;
    device.setHandler([](const ReceivedOperation&) {
        EmulatedAnswer answer;
        answer.responseCode = PTP_RC_INVALID_OBJECT_HANDLE;
        return answer;
    });
    PtpChannel channel(device);
    std::vector<uint8_t> buffer(4096, 0xEE);
    PtpResponse response;
    // Starts at a value the channel must overwrite, so that a count left unset is not taken for
    // the 0 expected below.
    uint32_t received = 99;
    ASSERT_EQ(channel.transact(operationWith({5}), DataPhase::In, buffer.data(), 4096, response, &received),
              ChannelStatus::Ok);
    EXPECT_EQ(response.code, PTP_RC_INVALID_OBJECT_HANDLE);
    EXPECT_EQ(received, 0u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t byte) { return byte == 0xEE; }));
    EXPECT_EQ(joined(device.violations()), "");
}

// A camera that does not want the data answers at once; the data still goes
// out (the host cannot know) and the answer is read after it.
TEST(UsbResponse, BeforeTheDataOutIsReadAfterIt)
{
    EmulatedPtpDevice device; // no data phase expected for OPERATION
    device.setHandler([](const ReceivedOperation&) {
        EmulatedAnswer answer;
        answer.responseCode = PTP_RC_OPERATION_NOT_SUPPORTED;
        return answer;
    });
    PtpChannel channel(device);
    std::vector<uint8_t> data = pattern(2000, 1);
    PtpResponse response;
    ASSERT_EQ(channel.transact(operationWith({}), DataPhase::Out, data.data(), 2000, response), ChannelStatus::Ok);
    EXPECT_EQ(response.code, PTP_RC_OPERATION_NOT_SUPPORTED);
    // Shows that the early answer was used up by the first transaction. Together with the count of
    // two operations, it also shows that the unwanted 2000 bytes were not taken for a command.
    ASSERT_EQ(channel.transact(operationWith({}), DataPhase::None, nullptr, 0, response), ChannelStatus::Ok);
    EXPECT_EQ(device.operations().size(), 2u);
}

// The recovery of a failed transaction, as the Still Image class has it: a
// stall rejects the transaction and the camera tells through Get Device
// Status what it halted; a timeout or containers out of step make the host
// cancel the transaction; a camera that stays busy is reset. Each case shows
// the exact control requests the camera saw, and the next transaction runs.
struct RecoveryCase {
    const char* name;
    DataPhase phase;
    // The fault, placed at the byte counts the pipes have reached.
    std::function<void(EmulatedPtpDevice&, uint64_t in, uint64_t out)> fault;
    // What the failed transaction returns. Recovery does not turn it into success: a stall or
    // broken container gives Failed and a frozen pipe gives Timeout, even when the camera is back
    // in step afterwards.
    ChannelStatus status;
    // The whole control log in order, so a request too many fails the case as surely as a missing
    // one.
    std::vector<std::string> control;
    // The waits asked of the clock, in milliseconds. It is empty when the first status request is
    // not answered with Device_Busy.
    std::vector<uint32_t> waits;
};

// A command container of 12 bytes, a data container of 12 + 20000 bytes, the
// response of 16; busy polls 100 ms apart, at most 4 status requests.
constexpr uint32_t POLL_MS = 100;
// Each busy answer is followed by a wait, the last one included, so four of them take 400 ms
// before the reset.
constexpr uint32_t STATUS_POLLS = 4;
constexpr uint8_t IN = test::BULK_IN_ENDPOINT;
constexpr uint8_t OUT = test::BULK_OUT_ENDPOINT;

// Faults are placed relative to the start of the failing transaction. On the way out, 12 + 5120
// passes the command and stops 5120 bytes into the data container. On the way in there is no
// command to pass, so 3072 lies inside the data container and 12 + 20000 is its end, where the
// response begins.
const RecoveryCase RECOVERY_CASES[] = {
    {"stall of the command",
     DataPhase::None,
     [](EmulatedPtpDevice& d, uint64_t, uint64_t out) { d.stallAt(Pipe::BulkOut, out); },
     ChannelStatus::Failed,
     {test::statusRequest(test::TRANSACTION_CANCELLED, {OUT}), test::clearHalt(OUT), test::statusRequest(PTP_RC_OK)},
     {}},
    {"stall of the data out mid-way",
     DataPhase::Out,
     [](EmulatedPtpDevice& d, uint64_t, uint64_t out) { d.stallAt(Pipe::BulkOut, out + 12 + 5120); },
     ChannelStatus::Failed,
     {test::statusRequest(test::TRANSACTION_CANCELLED, {OUT}), test::clearHalt(OUT), test::statusRequest(PTP_RC_OK)},
     {}},
    {"stall of the first packet in",
     DataPhase::In,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) { d.stallAt(Pipe::BulkIn, in); },
     ChannelStatus::Failed,
     {test::statusRequest(test::TRANSACTION_CANCELLED, {IN}), test::clearHalt(IN), test::statusRequest(PTP_RC_OK)},
     {}},
    {"stall of the data in mid-way, for an incomplete transfer",
     DataPhase::In,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) {
         // A different status code from the other stalls, yet the same steps are expected: clear
         // the halted endpoint, then ask again until the camera says OK.
         d.stallAt(Pipe::BulkIn, in + 3072, PTP_RC_INCOMPLETE_TRANSFER);
     },
     ChannelStatus::Failed,
     {test::statusRequest(PTP_RC_INCOMPLETE_TRANSFER, {IN}), test::clearHalt(IN), test::statusRequest(PTP_RC_OK)},
     {}},
    {"stall of the response after data in",
     DataPhase::In,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) { d.stallAt(Pipe::BulkIn, in + 12 + 20000); },
     ChannelStatus::Failed,
     {test::statusRequest(test::TRANSACTION_CANCELLED, {IN}), test::clearHalt(IN), test::statusRequest(PTP_RC_OK)},
     {}},
    {"stall of the response after data out",
     DataPhase::Out,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) { d.stallAt(Pipe::BulkIn, in); },
     ChannelStatus::Failed,
     {test::statusRequest(test::TRANSACTION_CANCELLED, {IN}), test::clearHalt(IN), test::statusRequest(PTP_RC_OK)},
     {}},
    {"Device_Busy from Get Device Status after a stall",
     DataPhase::In,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) {
         d.stallAt(Pipe::BulkIn, in + 3072);
         // The busy answers name no halted endpoint, so the channel can't clear anything until the
         // third status request names one.
         d.busyFor(2);
     },
     ChannelStatus::Failed,
     {test::statusRequest(PTP_RC_DEVICE_BUSY), test::statusRequest(PTP_RC_DEVICE_BUSY),
      test::statusRequest(test::TRANSACTION_CANCELLED, {IN}), test::clearHalt(IN), test::statusRequest(PTP_RC_OK)},
     {POLL_MS, POLL_MS}},
    {"Device_Busy past the bound: Device Reset",
     DataPhase::In,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) {
         d.stallAt(Pipe::BulkIn, in + 3072);
         // Far more busy answers than the channel will ask for. After the reset the camera reports
         // OK at once, and no halt is cleared by a separate request.
         d.busyFor(100);
     },
     ChannelStatus::Failed,
     {test::statusRequest(PTP_RC_DEVICE_BUSY), test::statusRequest(PTP_RC_DEVICE_BUSY),
      test::statusRequest(PTP_RC_DEVICE_BUSY), test::statusRequest(PTP_RC_DEVICE_BUSY), test::resetRequest(),
      test::statusRequest(PTP_RC_OK)},
     {POLL_MS, POLL_MS, POLL_MS, POLL_MS}},
    {"timeout in the data phase in, then Cancel",
     DataPhase::In,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) { d.freezeAt(Pipe::BulkIn, in + 3072); },
     ChannelStatus::Timeout,
     {test::cancelRequest(2), test::statusRequest(test::TRANSACTION_CANCELLED, {IN}), test::clearHalt(IN),
      test::statusRequest(PTP_RC_OK)},
     {}},
    {"timeout in the data phase out, then Cancel",
     DataPhase::Out,
     [](EmulatedPtpDevice& d, uint64_t, uint64_t out) { d.freezeAt(Pipe::BulkOut, out + 12 + 5120); },
     ChannelStatus::Timeout,
     {test::cancelRequest(2), test::statusRequest(test::TRANSACTION_CANCELLED, {OUT}), test::clearHalt(OUT),
      test::statusRequest(PTP_RC_OK)},
     {}},
    {"timeout of the response, then Cancel of a camera busy with it",
     DataPhase::None,
     [](EmulatedPtpDevice& d, uint64_t in, uint64_t) {
         d.freezeAt(Pipe::BulkIn, in);
         // One busy answer after the Cancel, so the polling used after a stall has to work on this
         // path as well.
         d.setBusyAfterCancel(1);
     },
     ChannelStatus::Timeout,
     {test::cancelRequest(2), test::statusRequest(PTP_RC_DEVICE_BUSY),
      test::statusRequest(test::TRANSACTION_CANCELLED, {IN}), test::clearHalt(IN), test::statusRequest(PTP_RC_OK)},
     {POLL_MS}},
    {"containers out of step, then Cancel",
     DataPhase::In,
     [](EmulatedPtpDevice& d, uint64_t, uint64_t) {
         // These 14 bytes lie in the pipe ahead of the camera's real answer and belong to a
         // container that is cut short. No pipe is stalled, so the channel has to start the
         // recovery itself with a Cancel, and the result is Failed rather than Timeout.
         d.queueRaw({40, 0, 0, 0, 3, 0, 1, 0x20, 2, 0, 0, 0, 1, 2});
     },
     ChannelStatus::Failed,
     {test::cancelRequest(2), test::statusRequest(test::TRANSACTION_CANCELLED, {IN}), test::clearHalt(IN),
      test::statusRequest(PTP_RC_OK)},
     {}},
};

class UsbRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(UsbRecovery, BringsTheCameraBackInStepWithTheClassRequests)
{
    const RecoveryCase& c = GetParam();
    EmulatedPtpDevice device;
    const std::vector<uint8_t> payload = pattern(20000, 5);
    servePayload(device, c.phase, payload);
    test::CountingClock clock;
    ChannelTimeouts timeouts;
    timeouts.busyPollMs = POLL_MS;
    timeouts.statusPolls = STATUS_POLLS;
    PtpChannel channel(device, timeouts, clock);
    PtpResponse response;
    ASSERT_EQ(channel.transact(operationWith({1}, PTP_OP_OPEN_SESSION), DataPhase::None, nullptr, 0, response),
              ChannelStatus::Ok);
    // Numbering starts here. The device info request below takes number 1 and the failing
    // transaction number 2, which is the number in every cancelRequest(2) of the table.
    channel.sessionOpened();
    ASSERT_EQ(channel.transact(operationWith({}, PTP_OP_GET_DEVICE_INFO), DataPhase::None, nullptr, 0, response),
              ChannelStatus::Ok);

    // The byte counts run from the device's creation, so they must be read after the opening
    // transactions; taken earlier, the fault would fall in the wrong place.
    c.fault(device, device.bytesMoved(Pipe::BulkIn), device.bytesMoved(Pipe::BulkOut));
    std::vector<uint8_t> buffer = c.phase == DataPhase::Out ? payload : std::vector<uint8_t>(20000);
    const uint32_t length = c.phase == DataPhase::None ? 0 : 20000;
    EXPECT_EQ(channel.transact(operationWith({}), c.phase, buffer.data(), length, response), c.status);
    // The log covers the opening transactions too, so these must not have made any control
    // request.
    EXPECT_EQ(device.controlLog(), c.control);
    EXPECT_EQ(clock.waits(), c.waits);
    // Data out came whole or not at all: none went on after a halt (the
    // camera would have seen it as a breach).
    for (const ReceivedOperation& operation : device.operations())
        EXPECT_TRUE(!operation.hadData || operation.data == payload);

    // In step again, the session's numbering gone with a reset.
    ASSERT_EQ(channel.transact(operationWith({}, PTP_OP_GET_DEVICE_INFO), DataPhase::None, nullptr, 0, response),
              ChannelStatus::Ok);
    EXPECT_EQ(response.code, PTP_RC_OK);
    // The failed transaction used up number 2, so the next is 3. A Device Reset ends the session,
    // and the number falls back to the 0 used outside one.
    EXPECT_EQ(device.operations().back().transactionId, channel.resets() ? 0u : 3u);
    EXPECT_EQ(joined(device.violations()), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, UsbRecovery, ::testing::ValuesIn(RECOVERY_CASES), pixadj::test::CaseName());

struct UnplugCase {
    const char* name;
    DataPhase phase;
    uint32_t length;
    // Bytes moved over both bulk pipes together since the start. 10000012 is the 12-byte command
    // and 10000000 bytes of the data container; 12 + 1012 is the command and a full container of
    // 1000 bytes, leaving only the response.
    uint64_t unplugAt;
};

const UnplugCase UNPLUG_CASES[] = {
    {"before the command", DataPhase::None, 0, 0},
    {"mid-way through 25 MB in", DataPhase::In, 25000000, 10000012},
    {"mid-way through 25 MB out", DataPhase::Out, 25000000, 10000012},
    {"before the response", DataPhase::In, 1000, 12 + 1012},
};

class UsbUnplug : public ::testing::TestWithParam<UnplugCase> {};

TEST_P(UsbUnplug, FailsTheTransactionAndEveryOneAfterWithoutWaiting)
{
    const UnplugCase& c = GetParam();
    EmulatedPtpDevice device;
    const std::vector<uint8_t> payload = pattern(c.length, 2);
    servePayload(device, c.phase, payload);
    device.unplugAt(c.unplugAt);
    PtpChannel channel(device);
    std::vector<uint8_t> buffer = c.phase == DataPhase::Out ? payload : std::vector<uint8_t>(c.length);
    PtpResponse response;
    EXPECT_EQ(channel.transact(operationWith({}), c.phase, buffer.data(), c.length, response), ChannelStatus::NoDevice);
    // The device keeps one timeout for each transfer it was asked for, so the size of the list
    // counts transfers.
    const std::size_t transfers = device.timeouts().size();
    EXPECT_EQ(channel.transact(operationWith({}), DataPhase::None, nullptr, 0, response), ChannelStatus::NoDevice);
    EXPECT_EQ(device.timeouts().size(), transfers + 1); // the one command transfer, no retries
}

INSTANTIATE_TEST_SUITE_P(Unplugs, UsbUnplug, ::testing::ValuesIn(UNPLUG_CASES), pixadj::test::CaseName());

TEST(UsbTimeout, BoundsEveryWaitForACameraThatNeverAnswers)
{
    EmulatedPtpDevice device;
    device.setHandler([](const ReceivedOperation&) {
        EmulatedAnswer answer;
        answer.responds = false;
        return answer;
    });
    test::CountingClock clock;
    // The values all differ, so the list of timeouts below tells which bound each transfer used.
    // They are given by position: a change in the order of the ChannelTimeouts fields changes what
    // this test sets.
    PtpChannel channel(device, ChannelTimeouts{100, 200, 300, 400, 500}, clock);
    PtpResponse response;
    EXPECT_EQ(channel.transact(operationWith({}), DataPhase::In, nullptr, 0, response), ChannelStatus::Timeout);
    // The command, the wait for the answer, and the drain after the Cancel.
    EXPECT_EQ(device.timeouts(), (std::vector<uint32_t>{100, 200, 500}));
    // No session was opened, so the Cancel names transaction 0.
    EXPECT_EQ(device.controlLog().front(), test::cancelRequest(0));
    EXPECT_EQ(joined(device.violations()), "");
}

// A response that comes after its transaction timed out, and containers of
// no transaction, are read and dropped before the right answer.
TEST(UsbLeftOvers, AreDroppedBeforeTheAnswer)
{
    EmulatedPtpDevice device;
    // The handler sees this flag by reference, which lets the same camera be silent in the first
    // transaction and answer in the second.
    bool answers = false;
    device.setHandler([&answers](const ReceivedOperation&) {
        EmulatedAnswer answer;
        answer.responds = answers;
        answer.sendsData = true;
        answer.data = pattern(700, 4);
        return answer;
    });
    PtpChannel channel(device);
    // Called without an OpenSession so that the numbers count from 1. Outside a session both
    // transactions would carry 0, and the left-overs could not be told from the right answer by
    // number.
    channel.sessionOpened();
    std::vector<uint8_t> buffer(700);
    PtpResponse response;
    ASSERT_EQ(channel.transact(operationWith({}), DataPhase::In, buffer.data(), 700, response), ChannelStatus::Timeout);

    // Everything queued here precedes the second transaction, which has number 2. The data and the
    // response carry the number 1 of the one that timed out, and the response even says OK, so the
    // number is what gives it away. The stale data has another length and seed, so taking it would
    // spoil both checks below.
    device.queueContainer(ContainerType::Data, OPERATION, 1, pattern(5000, 8));
    device.queueContainer(ContainerType::Response, PTP_RC_OK, 1, {});
    device.queueContainer(ContainerType::Event, 0xC001, 0, {});
    answers = true;
    uint32_t received = 0;
    ASSERT_EQ(channel.transact(operationWith({}), DataPhase::In, buffer.data(), 700, response, &received),
              ChannelStatus::Ok);
    EXPECT_EQ(received, 700u);
    EXPECT_TRUE(buffer == pattern(700, 4));
}

struct MalformedCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

// The first case is 8 bytes, less than the 12 of a header. The second has all 12 but declares a
// length of 4. The third declares 40 and stops after 14.
const MalformedCase MALFORMED_CASES[] = {
    {"shorter than a header", {8, 0, 0, 0, 3, 0, 1, 0x20}},
    {"declares less than a header", {4, 0, 0, 0, 3, 0, 1, 0x20, 0, 0, 0, 0}},
    {"ends before its declared length", {40, 0, 0, 0, 3, 0, 1, 0x20, 0, 0, 0, 0, 1, 2}},
};

class UsbMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(UsbMalformed, ContainersFailTheTransaction)
{
    const MalformedCase& c = GetParam();
    EmulatedPtpDevice device;
    device.setHandler([](const ReceivedOperation&) {
        EmulatedAnswer answer;
        // The camera adds nothing of its own, so the queued bytes are all there is to read. Failed
        // instead of Timeout then shows that the channel refused them rather than waiting for
        // more.
        answer.responds = false;
        return answer;
    });
    device.queueRaw(c.bytes);
    PtpChannel channel(device);
    PtpResponse response;
    EXPECT_EQ(channel.transact(operationWith({}), DataPhase::None, nullptr, 0, response), ChannelStatus::Failed);
}

INSTANTIATE_TEST_SUITE_P(Containers, UsbMalformed, ::testing::ValuesIn(MALFORMED_CASES), pixadj::test::CaseName());

TEST(UsbTransactionIds, AreZeroOutsideASessionAndCountFromOneInside)
{
    EmulatedPtpDevice device;
    PtpChannel channel(device);
    PtpResponse response;
    // A failed assertion inside the lambda leaves only the lambda, so the later calls still run
    // and the list of numbers is still compared.
    auto run = [&](uint16_t code, const std::vector<uint32_t>& parameters) {
        ASSERT_EQ(channel.transact(operationWith(parameters, code), DataPhase::None, nullptr, 0, response),
                  ChannelStatus::Ok);
    };
    run(PTP_OP_GET_DEVICE_INFO, {});
    run(PTP_OP_OPEN_SESSION, {1});
    // Must come after the OpenSession has been answered, as that operation still carries 0. In the
    // same way sessionClosed follows the CloseSession, which is the last to take a session number,
    // here 3.
    channel.sessionOpened();
    run(OPERATION, {});
    run(OPERATION, {});
    run(PTP_OP_CLOSE_SESSION, {});
    channel.sessionClosed();
    run(PTP_OP_GET_DEVICE_INFO, {});

    std::vector<uint32_t> ids;
    for (const ReceivedOperation& operation : device.operations())
        ids.push_back(operation.transactionId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 0, 1, 2, 3, 0}));
    EXPECT_EQ(joined(device.violations()), "");
}

TEST(UsbOperation, WithTooManyParametersSendsNothing)
{
    EmulatedPtpDevice device;
    PtpChannel channel(device);
    PtpOperation operation = operationWith({1, 2, 3, 4, 5});
    // The count is raised by hand, since six values given to operationWith would be copied without
    // a bounds check.
    operation.parameterCount = 6;
    PtpResponse response;
    EXPECT_EQ(channel.transact(operation, DataPhase::None, nullptr, 0, response), ChannelStatus::Failed);
    // Not one transfer was asked for: the count is checked before the command goes out, so there
    // is nothing to recover from.
    EXPECT_TRUE(device.timeouts().empty());
}

TEST(UsbEvents, ReachTheCallbackWhateverThePacketSize)
{
    // Events take 12 bytes and 4 for each parameter, here 16, 12 and 24. Packets of 64 hold each
    // one whole, packets of 8 split them all, and with 16 the first fills its packet exactly while
    // the last needs two.
    for (std::size_t packet : {64u, 8u, 16u}) {
        SCOPED_TRACE(packet);
        // The record is shared by every user of HeardEvents, so what earlier rounds heard must go
        // before a new reader starts.
        HeardEvents::record().clear();
        EmulatedPtpDevice device(512, packet);
        {
            EventReader reader(device, HeardEvents::hear);
            device.queueEvent(EVENT_CAPTURE_COMPLETE, {0x1234});
            device.queueEvent(0x4002, {});
            device.queueEvent(EVENT_CAPTURE_COMPLETE_ALT, {7, 8, 9});
            // Waits inside the reader's scope, because the reader's end could otherwise come
            // before all three events were read. The comparison comes after the scope, when the
            // reader's thread has been joined.
            HeardEvents::record().waitFor(3);
        }
        // The callback passes on just the first parameter, or 0 if there is none: {7, 8, 9} is
        // heard as 7.
        EXPECT_EQ(HeardEvents::record().events(),
                  (std::vector<HeardEvents::Event>{
                      {EVENT_CAPTURE_COMPLETE, 0x1234}, {0x4002, 0}, {EVENT_CAPTURE_COMPLETE_ALT, 7}}));
    }
}

TEST(UsbEvents, ReadingEndsWhenTheCameraIsUnplugged)
{
    EmulatedPtpDevice device;
    // Declared after the device so that it is destroyed first, and its thread can't use a device
    // that is gone. Nothing is asserted here; the test passes by getting through that destructor.
    EventReader reader(device, HeardEvents::hear);
    device.unplug();
    // The destructor joins a reader that has ended by itself.
}

} // namespace
} // namespace ovxusb
