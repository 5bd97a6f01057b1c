#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "usb/ContainerHeader.h"
#include "usb/UsbTransport.h"

namespace ovxusb::test {

// The response code of a transaction that the camera ended before its end.
constexpr uint16_t TRANSACTION_CANCELLED = 0x201F;

// The interface's pipes as the emulated camera's descriptors give them.
constexpr uint8_t BULK_IN_ENDPOINT = 0x81;
constexpr uint8_t BULK_OUT_ENDPOINT = 0x02;
constexpr uint8_t INTERRUPT_ENDPOINT = 0x83;
constexpr uint16_t INTERFACE_NUMBER = 0;

// The 8 bytes of a request on the control pipe.
struct ControlSetup {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

// One operation as the emulated camera received it.
struct ReceivedOperation {
    uint16_t code = 0;
    uint32_t transactionId = 0;
    std::vector<uint32_t> parameters;
    bool hadData = false;
    std::vector<uint8_t> data;
};

// What the emulated camera answers to one operation.
struct EmulatedAnswer {
    bool sendsData = false;
    std::vector<uint8_t> data;
    bool responds = true; // false: it never answers, the host's reads time out
    uint16_t responseCode = 0x2001;
    std::vector<uint32_t> responseParameters;
};

// A PTP camera on the Still Image bulk-only transport, seen from the host
// through UsbTransport, with real packet boundaries: what the host sends is
// cut into packets of the pipe's size and parsed as the camera would (a
// short packet ends a transfer, a container of a multiple of the packet size
// must be followed by a zero-length packet); what the camera sends is handed
// out packet by packet, and a packet that does not fit the host's transfer
// overflows it.
//
// It recovers as a Still Image device does. A pipe it halts rejects the
// transaction: what was not moved is dropped, never resumed, and the halted
// endpoints are told only by Get Device Status (with the reason as its code)
// until the host clears them. A Cancel of the open transaction ends it: the
// rest is dropped, the pipe of the phase in progress halts and the status is
// Transaction_Cancelled with that endpoint. Device_Busy can be given for a
// number of status requests. A camera left mid-transaction by an earlier host
// ignores every command and stays busy until a Device Reset, which returns it
// to idle without a session. Faults besides: a pipe that stops moving (the
// host times out), a device unplugged at a given byte, an answer that never
// comes. Every breach of the protocol by the host
// is kept in violations(); every class request and clearing of a halt, as the
// bytes that came, in controlLog().
//
// The handler runs inside bulkOut; it may call queueEvent() and unplug() but
// no other member.
class EmulatedPtpDevice : public UsbTransport {
public:
    using Handler = std::function<EmulatedAnswer(const ReceivedOperation&)>;

    explicit EmulatedPtpDevice(std::size_t packetSize = 512, std::size_t interruptPacketSize = 64);

    // Answers every operation; by default with OK and no data.
    void setHandler(Handler handler);
    // The operations that have a data phase out (a camera knows them by code).
    void expectDataOut(uint16_t code);
    // Whether the camera ends a container of a multiple of the packet size
    // with a zero-length packet (default: yes, as it must).
    void setSendsZeroLengthPackets(bool sends);

    // The pipe halts once it has moved `atByte` bytes in all, rejecting the
    // transaction in progress for `reason`.
    void stallAt(Pipe pipe, uint64_t atByte, uint16_t reason = TRANSACTION_CANCELLED);
    // The pipe stops moving once it has moved `atByte` bytes in all: the
    // host's transfers time out until a Cancel or a Device Reset.
    void freezeAt(Pipe pipe, uint64_t atByte);
    // The next `polls` status requests answer Device_Busy.
    void busyFor(int polls);
    // Each Cancel makes the camera busy for this many status requests.
    void setBusyAfterCancel(int polls);
    // The camera as an earlier host process left it: inside a session, in
    // transaction `transactionId`, with `unsent` bytes of its data still to go.
    void leaveMidTransaction(uint32_t transactionId, std::size_t unsent);
    // The device is gone once the bulk pipes have moved this many bytes.
    void unplugAt(uint64_t bulkBytes);
    void unplug();
    // Attached again, as after power-up: idle, without a session.
    void replug();
    // A container the camera sends unasked, ahead of its next answers.
    void queueContainer(ContainerType type, uint16_t code, uint32_t transactionId, const std::vector<uint8_t>& payload);
    // Bytes the camera sends as one transfer of their own, well-formed or not.
    void queueRaw(const std::vector<uint8_t>& bytes);
    void queueEvent(uint16_t code, const std::vector<uint32_t>& parameters);

    // A request on the control pipe with its data: length bytes out, or room
    // for length bytes in. Only the class's requests are the camera's own.
    TransferResult control(const ControlSetup& setup, uint8_t* data);

    std::vector<ReceivedOperation> operations() const;
    std::vector<std::string> violations() const;
    std::vector<std::string> controlLog() const;
    // The timeout of every bulk transfer, in the order given.
    std::vector<uint32_t> timeouts() const;
    // Bytes the pipe has moved in all.
    uint64_t bytesMoved(Pipe pipe) const;
    // Bytes that bulk transfers moved straight to or from [begin, end).
    uint64_t bytesMovedWithin(const uint8_t* begin, const uint8_t* end) const;
    bool gone() const { return gone_; }

    TransferResult bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs) override;
    TransferResult bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs) override;
    TransferResult interruptIn(uint8_t* data, std::size_t capacity) override;
    void cancelInterrupt() override;
    TransferResult controlIn(ClassRequest request, uint8_t* data, std::size_t capacity, uint32_t timeoutMs) override;
    TransferResult controlOut(ClassRequest request, const uint8_t* data, std::size_t length,
                              uint32_t timeoutMs) override;
    TransferStatus clearHalt(Pipe pipe) override;
    std::size_t packetSize(Pipe pipe) const override;
    uint8_t endpointAddress(Pipe pipe) const override;

private:
    struct PipeState {
        uint8_t endpoint = 0;
        uint64_t moved = 0;
        uint64_t stallAt = 0;
        bool stallArmed = false;
        uint16_t stallReason = 0;
        uint64_t freezeAt = 0;
        bool freezeArmed = false;
        bool halted = false;
    };
    struct Outgoing {
        std::vector<uint8_t> bytes;
        std::size_t offset = 0;
        bool endsTransaction = false; // the response: the transaction is over once it is sent
    };
    struct Transfer {
        const uint8_t* data;
        std::size_t transferred;
    };

    // Before each packet: false (with the status) when it cannot move.
    bool mayMove(PipeState& pipe, TransferStatus& status);
    void receivePacket(const uint8_t* packet, std::size_t size);
    void receiveContainer(const std::vector<uint8_t>& container);
    void answer(const ReceivedOperation& operation);
    void send(ContainerType type, uint16_t code, uint32_t transactionId, const std::vector<uint8_t>& payload,
              bool endsTransaction = false);
    // The transaction in progress ends here; what it had not moved is dropped.
    void dropTransaction();
    void halt(PipeState& pipe, uint16_t reason);
    void returnToIdle();
    TransferResult cancel(const ControlSetup& setup, const uint8_t* data);
    TransferResult deviceStatus(const ControlSetup& setup, uint8_t* data);
    TransferResult deviceReset(const ControlSetup& setup);
    void violation(const std::string& what);

    const std::size_t packet_;
    const std::size_t interruptPacket_;

    mutable std::mutex mutex_;
    Handler handler_;
    std::set<uint16_t> dataOutCodes_;
    bool sendsZeroLength_ = true;
    PipeState in_;
    PipeState out_;
    uint64_t unplugAt_ = UINT64_MAX;

    std::vector<uint8_t> receiving_;
    bool zeroLengthDue_ = false;
    bool awaitingData_ = false;
    ReceivedOperation pending_;
    bool inSession_ = false;
    uint32_t expectedTransactionId_ = 0;
    // The transaction between its command and the end of its response.
    bool transactionOpen_ = false;
    uint32_t openTransactionId_ = 0;
    // Since a halt or a Cancel: bytes out must start a new command, and the
    // host must hear the device ready before it sends one.
    bool rejected_ = false;
    bool statusDue_ = false;
    uint16_t haltReason_ = 0;
    int busyPolls_ = 0;
    int busyAfterCancel_ = 0;
    bool stale_ = false;
    uint32_t staleTransactionId_ = 0;

    std::deque<Outgoing> outgoing_;
    bool zeroLengthToSend_ = false;

    std::vector<ReceivedOperation> operations_;
    std::vector<std::string> violations_;
    std::vector<std::string> controlLog_;
    std::vector<uint32_t> timeouts_;
    std::vector<Transfer> transfers_;

    std::atomic<bool> gone_{false};
    std::mutex eventMutex_;
    std::condition_variable eventArrived_;
    std::deque<std::vector<uint8_t>> eventPackets_;
    bool interruptCancelled_ = false;
};

// The object format the emulated camera gives its files: its RAW files are
// TIFF-structured.
constexpr uint16_t PTP_FORMAT_TIFF = 0x380D;

// A DeviceInfo dataset with its operations and the four texts.
std::vector<uint8_t> deviceInfoDataset(const std::u16string& manufacturer, const std::u16string& model,
                                       const std::u16string& version, const std::u16string& serial,
                                       const std::vector<uint16_t>& operations = {0x1001, 0x1002, 0x1003});

} // namespace ovxusb::test
