#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ContainerHeader.h"
#include "UsbTransport.h"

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

enum class ChannelStatus {
    Ok,
    Timeout,
    NoDevice,
    Failed, // a pipe that stays halted, a transfer error, or containers that break the protocol
};

// Every wait of a transaction is bounded; a transaction as a whole is bounded
// by these times the number of its pieces.
struct ChannelTimeouts {
    uint32_t sendMs = 5000;    // the command, and each piece of a data phase out
    uint32_t answerMs = 30000; // the first packet of each container in: the camera may work first
    uint32_t streamMs = 5000;  // each further piece of a container in
};

// The container layer of the Still Image bulk-only transport over one claimed
// interface: one PTP transaction is a command container, an optional data
// container in either direction, and a response container.
//
// A container whose length is an exact multiple of the packet size is ended
// with a zero-length packet; one the camera sends is skipped whether it comes
// or not. A large data phase moves straight between the pipe and the caller's
// buffer in pieces of whole packets; only the first packet and a tail of less
// than a packet pass through a small buffer of our own. A halted pipe is
// cleared and the transfer retried once. Containers of another transaction
// (left over after a timeout) are read and dropped.
class PtpChannel {
public:
    // The largest piece of a data phase handed to the transport at once: each
    // piece has its own timeout, and stays well within what usbfs lets a
    // process have in flight (16 MB by default).
    static constexpr std::size_t MAX_PIECE = std::size_t{1} << 20;

    explicit PtpChannel(UsbTransport& transport, ChannelTimeouts timeouts = {});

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

private:
    uint32_t takeTransactionId();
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
