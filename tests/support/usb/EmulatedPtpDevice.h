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
// overflows it. Faults: a pipe that halts at a given byte, a device unplugged
// at a given byte, an answer that never comes. Every breach of the protocol
// by the host is kept in violations().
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

    // The pipe halts each time it has moved `atByte` bytes, `times` times in
    // all: a clear lets it go on until the next halt.
    void stallAt(Pipe pipe, uint64_t atByte, int times = 1);
    // The device is gone once the bulk pipes have moved this many bytes.
    void unplugAt(uint64_t bulkBytes);
    void unplug();
    // A container the camera sends unasked, ahead of its next answers.
    void queueContainer(ContainerType type, uint16_t code, uint32_t transactionId, const std::vector<uint8_t>& payload);
    // Bytes the camera sends as one transfer of their own, well-formed or not.
    void queueRaw(const std::vector<uint8_t>& bytes);
    void queueEvent(uint16_t code, const std::vector<uint32_t>& parameters);

    std::vector<ReceivedOperation> operations() const;
    std::vector<std::string> violations() const;
    int clearHalts(Pipe pipe) const;
    // The timeout of every bulk transfer, in the order given.
    std::vector<uint32_t> timeouts() const;
    // Bytes that bulk transfers moved straight to or from [begin, end).
    uint64_t bytesMovedWithin(const uint8_t* begin, const uint8_t* end) const;

    TransferResult bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs) override;
    TransferResult bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs) override;
    TransferResult interruptIn(uint8_t* data, std::size_t capacity) override;
    void cancelInterrupt() override;
    TransferStatus clearHalt(Pipe pipe) override;
    std::size_t packetSize(Pipe pipe) const override;

private:
    struct PipeState {
        uint64_t moved = 0;
        uint64_t stallAt = 0;
        int stallsLeft = 0;
        bool halted = false;
        int clears = 0;
    };
    struct Outgoing {
        std::vector<uint8_t> bytes;
        std::size_t offset = 0;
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
    void send(ContainerType type, uint16_t code, uint32_t transactionId, const std::vector<uint8_t>& payload);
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

    std::deque<Outgoing> outgoing_;
    bool zeroLengthToSend_ = false;

    std::vector<ReceivedOperation> operations_;
    std::vector<std::string> violations_;
    std::vector<uint32_t> timeouts_;
    std::vector<Transfer> transfers_;

    std::atomic<bool> gone_{false};
    std::mutex eventMutex_;
    std::condition_variable eventArrived_;
    std::deque<std::vector<uint8_t>> eventPackets_;
    bool interruptCancelled_ = false;
};

// A DeviceInfo dataset with a few operations and the four texts.
std::vector<uint8_t> deviceInfoDataset(const std::u16string& manufacturer, const std::u16string& model,
                                       const std::u16string& version, const std::u16string& serial);

} // namespace ovxusb::test
