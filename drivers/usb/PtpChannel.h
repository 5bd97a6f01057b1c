#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ChannelTimeouts.h"
#include "ContainerHeader.h"
#include "TransactionRecovery.h"
#include "UsbTransport.h"
#include "WaitClock.h"

namespace ovxusb {

enum class DataPhase {
    None,
    In,  // camera to host
    Out, // host to camera
};

struct PtpOperation {
    uint16_t code = 0;
    uint32_t parameterCount = 0; // 0 to 5
    std::array<uint32_t, ContainerHeader::MAX_PARAMETERS> parameters{};
};

struct PtpResponse {
    uint16_t code = 0;
    uint32_t parameterCount = 0;
    std::array<uint32_t, ContainerHeader::MAX_PARAMETERS> parameters{};
};

// The container layer of the Still Image bulk-only transport over one claimed
// interface: one PTP transaction is a command container, an optional data
// container in either direction, and a response container.
//
// A container whose length is an exact multiple of the packet size is ended
// with a zero-length packet; one the camera sends is skipped whether it comes
// or not. A large data phase moves straight between the pipe and the caller's
// buffer in pieces of whole packets; only the first packet and a tail of less
// than a packet pass through a small buffer of our own. Containers of another
// transaction (left over from an earlier one) are read and dropped.
//
// A transaction that fails on the way is not resumed: a halted pipe means the
// camera rejected it; after a timeout or containers out of step the host gives
// it up. Either way the camera is brought back in step before the failure is
// reported (TransactionRecovery), by a Device Reset when nothing else does;
// after a reset the camera has no session any more.
class PtpChannel {
public:
    // The largest piece of a data phase handed to the transport at once: each
    // piece has its own timeout, and stays well within what usbfs lets a
    // process have in flight (16 MB by default).
    static constexpr std::size_t MAX_PIECE = std::size_t{1} << 20;

    explicit PtpChannel(UsbTransport& transport, ChannelTimeouts timeouts = {}, WaitClock& clock = WaitClock::system());

    // Operations outside a session carry transaction id 0; inside one they
    // are numbered from 1.
    void sessionOpened();
    void sessionClosed();

    // One transaction. DataPhase::In: up to length bytes of the camera's data
    // land in data and *received (when given) tells how many came; bytes past
    // length are read and dropped. DataPhase::Out: length bytes from data.
    // On Ok, response holds the camera's response, whatever its code.
    [[nodiscard]] ChannelStatus transact(const PtpOperation& operation, DataPhase phase, uint8_t* data, uint32_t length,
                                         PtpResponse& response, uint32_t* received = nullptr);

    // Device Reset: the camera back to idle, without a session. Ok when it
    // reported itself ready afterwards.
    [[nodiscard]] ChannelStatus resetDevice();
    // How many resets this channel has made, its own recoveries' included.
    uint32_t resets() const { return resets_; }

private:
    uint32_t takeTransactionId();
    // The phases of one transaction, which stop at the first failure.
    [[nodiscard]] ChannelStatus runPhases(const PtpOperation& operation, uint32_t transactionId, DataPhase phase,
                                          uint8_t* data, uint32_t length, PtpResponse& response, uint32_t* received);
    // After a failed transaction: the camera in step again, the failure kept.
    [[nodiscard]] ChannelStatus recover(ChannelStatus failure, uint32_t transactionId);
    [[nodiscard]] TransferResult transfer(Pipe pipe, uint8_t* data, std::size_t length, uint32_t timeoutMs);
    [[nodiscard]] ChannelStatus sendContainer(const uint8_t* prefix, std::size_t prefixLength, const uint8_t* payload,
                                              std::size_t payloadLength);
    [[nodiscard]] ChannelStatus readHeader(ContainerHeader& header);
    [[nodiscard]] ChannelStatus readPayload(uint8_t* sink, std::size_t capacity, std::size_t& delivered);

    // The three phases of one transaction. The command container; the data
    // container out; and the containers in up to our response, taking our
    // data container on the way when phase is In (a camera may also answer
    // that phase with its response alone) and dropping every other.
    [[nodiscard]] ChannelStatus sendCommand(const PtpOperation& operation, uint32_t transactionId);
    [[nodiscard]] ChannelStatus sendData(uint16_t code, uint32_t transactionId, const uint8_t* data, uint32_t length);
    [[nodiscard]] ChannelStatus readResponse(uint32_t transactionId, DataPhase phase, uint8_t* data, uint32_t length,
                                             PtpResponse& response, uint32_t* received);
    // The parameters of our response container, whose header is read.
    [[nodiscard]] ChannelStatus readResponseParameters(uint16_t code, PtpResponse& response);

    UsbTransport& transport_;
    ChannelTimeouts timeouts_;
    TransactionRecovery recovery_;
    uint32_t resets_ = 0;
    // The pipe that halted in the current transaction.
    std::optional<Pipe> stalled_;
    std::size_t inPacket_;
    std::size_t outPacket_;
    bool inSession_ = false;
    uint32_t nextTransactionId_ = 1;

    // The first transfer of each container in, and the first packet out.
    std::vector<uint8_t> inBounce_;
    std::vector<uint8_t> outBounce_;
    // Bytes of the current container in: still in inBounce_, and not yet read.
    std::size_t bouncedOffset_ = 0;
    std::size_t bouncedEnd_ = 0;
    uint64_t containerLeft_ = 0;
    // Where bytes that nobody wants are read to.
    std::vector<uint8_t> scratch_;
};

} // namespace ovxusb
