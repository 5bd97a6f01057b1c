/*
 * Runs PTP transactions over the bulk pipes: a command container, an optional data container, then
 * the response. transact() takes a transaction number, lets runPhases() send and read, and on
 * failure has recover() bring the device back in step. Reading is split in two: readHeader()
 * fetches a container's start into inBounce_ and notes how much is left, and readPayload() must
 * then drain it before the next header can be read. The session calls only switch the transaction
 * numbering; they send nothing.
 */
#include "PtpChannel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ByteOrder.h"

namespace ovxusb {

namespace {

// A pipe whose packet size the descriptors do not give is taken for a
// high-speed bulk pipe.
constexpr std::size_t DEFAULT_PACKET = 512;
// The first transfer of a container in takes at least this much: every
// header, and every response whole.
constexpr std::size_t MIN_FIRST_READ = 512;
// Upper bound for one read through the scratch buffer, rounded down to whole packets where it is
// used.
constexpr std::size_t MAX_SCRATCH = std::size_t{64} * 1024;
// Zero-length packets tolerated before a container header.
constexpr int MAX_EMPTY_READS = 4;
// Containers read in one transaction before the response must have come:
// the data container, and a few left over from earlier transactions.
constexpr int MAX_CONTAINERS = 8;
// After this number counting goes back to 1. 0 is used outside a session and 0xFFFFFFFF is not
// handed out.
constexpr uint32_t LAST_TRANSACTION_ID = 0xFFFFFFFEu;

// With a multiple of 512, 12 becomes 512, 512 stays and 513 becomes 1024. The multiple must not be
// 0, which packetOr() ensures for packet sizes.
std::size_t roundUp(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

std::size_t roundDown(std::size_t value, std::size_t multiple)
{
    return value / multiple * multiple;
}

std::size_t packetOr(std::size_t packet)
{
    return packet ? packet : DEFAULT_PACKET;
}

// A stall, like an overflow or a cancelled transfer, turns into Failed here; transfer() remembers
// the stalled pipe separately for recover().
[[nodiscard]] ChannelStatus toChannel(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Ok:
        return ChannelStatus::Ok;
    case TransferStatus::Timeout:
        return ChannelStatus::Timeout;
    case TransferStatus::NoDevice:
        return ChannelStatus::NoDevice;
    default:
        return ChannelStatus::Failed;
    }
}

} // namespace

// The bounce buffers are sized from the packet sizes, and members are initialised in the order of
// their declaration, so inPacket_ and outPacket_ must stay declared before inBounce_ and
// outBounce_.
PtpChannel::PtpChannel(UsbTransport& transport, ChannelTimeouts timeouts, WaitClock& clock)
    : transport_(transport)
    , timeouts_(timeouts)
    , recovery_(transport, timeouts, clock)
    , inPacket_(packetOr(transport.packetSize(Pipe::BulkIn)))
    , outPacket_(packetOr(transport.packetSize(Pipe::BulkOut)))
    , inBounce_(roundUp(MIN_FIRST_READ, inPacket_))
    , outBounce_(roundUp(ContainerHeader::SIZE + 4 * ContainerHeader::MAX_PARAMETERS, outPacket_))
{
}

void PtpChannel::sessionOpened()
{
    inSession_ = true;
    nextTransactionId_ = 1;
}

void PtpChannel::sessionClosed()
{
    inSession_ = false;
}

// The number is used up even if the transaction then fails, so a retry in the same session goes
// out under a new one.
uint32_t PtpChannel::takeTransactionId()
{
    if (!inSession_)
        return 0;
    uint32_t id = nextTransactionId_;
    nextTransactionId_ = id == LAST_TRANSACTION_ID ? 1 : id + 1;
    return id;
}

TransferResult PtpChannel::transfer(Pipe pipe, uint8_t* data, std::size_t length, uint32_t timeoutMs)
{
    TransferResult result = pipe == Pipe::BulkOut ? transport_.bulkOut(data, length, timeoutMs)
                                                  : transport_.bulkIn(data, length, timeoutMs);
    // Noted here because the caller's ChannelStatus no longer tells a stall from other failures.
    if (result.status == TransferStatus::Stall)
        stalled_ = pipe;
    return result;
}

// Sends prefix and payload as one container. With 512-byte packets, a 12-byte prefix and 1000
// bytes of payload, the first transfer holds the prefix and 500 payload bytes, and the second the
// other 500, whose short packet ends the container.
ChannelStatus PtpChannel::sendContainer(const uint8_t* prefix, std::size_t prefixLength, const uint8_t* payload,
                                        std::size_t payloadLength)
{
    auto send = [&](const uint8_t* bytes, std::size_t length) {
        // The transport does not write to what it sends.
        TransferResult result = transfer(Pipe::BulkOut, const_cast<uint8_t*>(bytes), length, timeouts_.sendMs);
        if (result.status != TransferStatus::Ok)
            return toChannel(result.status);
        return result.transferred == length ? ChannelStatus::Ok : ChannelStatus::Failed;
    };

    // The prefix goes out with the payload's first bytes in whole packets, so
    // that no short packet ends the container early.
    const std::size_t total = prefixLength + payloadLength;
    // A container smaller than this goes out whole in the first transfer, and the loop below does
    // not run.
    const std::size_t first = std::min(total, roundUp(prefixLength, outPacket_));
    std::memcpy(outBounce_.data(), prefix, prefixLength);
    if (first > prefixLength)
        std::memcpy(outBounce_.data() + prefixLength, payload, first - prefixLength);
    if (ChannelStatus status = send(outBounce_.data(), first); status != ChannelStatus::Ok)
        return status;

    // Pieces are whole packets, so only the last one can end in a short packet.
    const std::size_t piece = roundDown(MAX_PIECE, outPacket_);
    for (std::size_t offset = first - prefixLength; offset < payloadLength;) {
        std::size_t length = std::min(payloadLength - offset, piece);
        if (ChannelStatus status = send(payload + offset, length); status != ChannelStatus::Ok)
            return status;
        offset += length;
    }
    // A container that fills its last packet has no short packet to mark its end, so an empty one
    // follows: 12 + 1012 bytes make two full 512-byte packets and then a zero-length one.
    if (total % outPacket_ == 0)
        return send(outBounce_.data(), 0);
    return ChannelStatus::Ok;
}

// Reads the first transfer of a container and sets up the three counters that readPayload() works
// from. The buffer is a whole number of packets, so a full packet fits.
ChannelStatus PtpChannel::readHeader(ContainerHeader& header)
{
    TransferResult result;
    // readPayload() stops at the container's stated length and leaves a closing zero-length packet
    // unread, so one may turn up here. Four are skipped; the fifth in a row fails.
    for (int empty = 0;; ++empty) {
        result = transfer(Pipe::BulkIn, inBounce_.data(), inBounce_.size(), timeouts_.answerMs);
        if (result.status != TransferStatus::Ok)
            return toChannel(result.status);
        if (result.transferred > 0)
            break;
        if (empty == MAX_EMPTY_READS)
            return ChannelStatus::Failed;
    }
    if (result.transferred < ContainerHeader::SIZE)
        return ChannelStatus::Failed;
    header = ContainerHeader::decode(inBounce_.data());
    // The length includes the header; a smaller value would make the subtraction in readPayload()
    // wrap around.
    if (header.length < ContainerHeader::SIZE)
        return ChannelStatus::Failed;

    // For a container of 2012 bytes and a first transfer of 512, the payload in the buffer runs
    // from 12 to 512 and 1500 bytes are left to read. Bytes beyond the stated length are ignored.
    bouncedOffset_ = ContainerHeader::SIZE;
    bouncedEnd_ = std::min<std::size_t>(result.transferred, header.length);
    containerLeft_ = header.length - bouncedEnd_;
    // A transfer that ended short ended the container.
    if (result.transferred < inBounce_.size() && containerLeft_ > 0)
        return ChannelStatus::Failed;
    return ChannelStatus::Ok;
}

// Delivers at most capacity bytes but reads the container to its end, since the next readHeader()
// would otherwise take payload for a header. With capacity 0 the sink may be null and everything
// is dropped.
ChannelStatus PtpChannel::readPayload(uint8_t* sink, std::size_t capacity, std::size_t& delivered)
{
    delivered = std::min(bouncedEnd_ - bouncedOffset_, capacity);
    if (delivered > 0)
        std::memcpy(sink, inBounce_.data() + bouncedOffset_, delivered);
    bouncedOffset_ = bouncedEnd_;

    const std::size_t piece = roundDown(MAX_PIECE, inPacket_);
    while (containerLeft_ > 0) {
        const std::size_t room = capacity - delivered;
        const std::size_t left =
            static_cast<std::size_t>(std::min<uint64_t>(containerLeft_, std::numeric_limits<std::size_t>::max()));
        std::size_t wanted;
        TransferResult result;
        // Say 500 bytes came with the header, 1500 are left and capacity is 1000. The room of 500
        // is less than a packet, so the scratch branch asks for 1536 bytes, receives 1500, keeps
        // 500 and drops the rest.
        if (room >= inPacket_) {
            // Whole packets straight into the caller's buffer; the container's
            // end, short or not, may land there too.
            wanted = std::min({left, roundDown(room, inPacket_), piece});
            result = transfer(Pipe::BulkIn, sink + delivered, wanted, timeouts_.streamMs);
            delivered += result.transferred;
        } else {
            // Less room than a packet: through the scratch buffer, whose
            // surplus is dropped.
            const std::size_t scratchSize = roundDown(MAX_SCRATCH, inPacket_);
            // Rounded up to whole packets, so that a full last packet cannot overflow the buffer.
            wanted = std::min(roundUp(left, inPacket_), scratchSize);
            if (scratch_.size() < wanted)
                scratch_.resize(wanted);
            result = transfer(Pipe::BulkIn, scratch_.data(), wanted, timeouts_.streamMs);
            std::size_t kept = std::min(result.transferred, room);
            if (kept > 0)
                std::memcpy(sink + delivered, scratch_.data(), kept);
            delivered += kept;
        }
        // The scratch read may ask for more than is left, so the subtraction is capped to keep the
        // unsigned counter from wrapping. Bytes that arrived before a failure are counted too.
        containerLeft_ -= std::min<uint64_t>(result.transferred, containerLeft_);
        if (result.status != TransferStatus::Ok)
            return toChannel(result.status);
        // A short transfer is the normal end when nothing is left, as with 1500 of 1536 above.
        // With bytes still due, the device ended the container early.
        if (result.transferred < wanted && containerLeft_ > 0)
            return ChannelStatus::Failed;
    }
    return ChannelStatus::Ok;
}

// Ok means that a response arrived, whatever its code says; the caller has to look at
// response.code. data is the source for DataPhase::Out and the destination for DataPhase::In, with
// length as its size.
ChannelStatus PtpChannel::transact(const PtpOperation& operation, DataPhase phase, uint8_t* data, uint32_t length,
                                   PtpResponse& response, uint32_t* received)
{
    if (operation.parameterCount > ContainerHeader::MAX_PARAMETERS)
        return ChannelStatus::Failed;
    // The container's 32-bit length field has to hold the header as well, and sendData() adds the
    // two without a check of its own.
    if (phase == DataPhase::Out && length > std::numeric_limits<uint32_t>::max() - ContainerHeader::SIZE)
        return ChannelStatus::Failed;
    // Stays 0 when the device answers with a response and no data container.
    if (received)
        *received = 0;

    const uint32_t transactionId = takeTransactionId();
    // A stall from an earlier transaction must not steer the recovery of this one.
    stalled_.reset();
    ChannelStatus status = runPhases(operation, transactionId, phase, data, length, response, received);
    // With the device gone there is nothing to recover.
    if (status == ChannelStatus::Ok || status == ChannelStatus::NoDevice)
        return status;
    return recover(status, transactionId);
}

ChannelStatus PtpChannel::runPhases(const PtpOperation& operation, uint32_t transactionId, DataPhase phase,
                                    uint8_t* data, uint32_t length, PtpResponse& response, uint32_t* received)
{
    if (ChannelStatus status = sendCommand(operation, transactionId); status != ChannelStatus::Ok)
        return status;
    if (phase == DataPhase::Out) {
        if (ChannelStatus status = sendData(operation.code, transactionId, data, length); status != ChannelStatus::Ok)
            return status;
    }
    return readResponse(transactionId, phase, data, length, response, received);
}

// Picks the recovery by how the transaction broke: a noted stall is handled on its pipe, anything
// else is abandoned by its number. Only if that leaves the device out of phase is it reset.
// Successful recovery still returns the first failure, because the transaction was not completed;
// a vanished device replaces it with NoDevice.
ChannelStatus PtpChannel::recover(ChannelStatus failure, uint32_t transactionId)
{
    Recovery outcome = stalled_ ? recovery_.afterStall(*stalled_) : recovery_.afterAbandon(transactionId);
    if (outcome == Recovery::OutOfPhase)
        return resetDevice() == ChannelStatus::NoDevice ? ChannelStatus::NoDevice : failure;
    return outcome == Recovery::Gone ? ChannelStatus::NoDevice : failure;
}

ChannelStatus PtpChannel::resetDevice()
{
    // Counts attempts, including those that fail.
    ++resets_;
    // The device forgets its session and every transaction with it.
    inSession_ = false;
    // The session flag is already down whatever the outcome, so commands carry number 0 until
    // sessionOpened() is called again.
    switch (recovery_.reset()) {
    case Recovery::Ready:
        return ChannelStatus::Ok;
    case Recovery::Gone:
        return ChannelStatus::NoDevice;
    case Recovery::OutOfPhase:
        break;
    }
    return ChannelStatus::Failed;
}

ChannelStatus PtpChannel::sendCommand(const PtpOperation& operation, uint32_t transactionId)
{
    std::array<uint8_t, ContainerHeader::SIZE + 4 * ContainerHeader::MAX_PARAMETERS> command{};
    // Only the parameters in use are sent and counted: two of them make 12 + 8 = 20 bytes.
    const std::size_t commandLength = ContainerHeader::SIZE + 4 * std::size_t{operation.parameterCount};
    ContainerHeader{static_cast<uint32_t>(commandLength), static_cast<uint16_t>(ContainerType::Command), operation.code,
                    transactionId}
        .encode(command.data());
    for (std::size_t i = 0; i < operation.parameterCount; ++i)
        writeLe32(command.data() + ContainerHeader::SIZE + 4 * i, operation.parameters[i]);
    return sendContainer(command.data(), commandLength, nullptr, 0);
}

// The header repeats the command's code and number. With length 0 the container is the header
// alone and data is not touched.
ChannelStatus PtpChannel::sendData(uint16_t code, uint32_t transactionId, const uint8_t* data, uint32_t length)
{
    std::array<uint8_t, ContainerHeader::SIZE> header{};
    ContainerHeader{static_cast<uint32_t>(ContainerHeader::SIZE + length), static_cast<uint16_t>(ContainerType::Data),
                    code, transactionId}
        .encode(header.data());
    return sendContainer(header.data(), header.size(), data, length);
}

// Reads containers until the response to this transaction comes. The data container is accepted
// once, and only before the response; others, such as late answers under an older number, are read
// and dropped.
ChannelStatus PtpChannel::readResponse(uint32_t transactionId, DataPhase phase, uint8_t* data, uint32_t length,
                                       PtpResponse& response, uint32_t* received)
{
    bool dataPending = phase == DataPhase::In;
    for (int containers = 0; containers < MAX_CONTAINERS; ++containers) {
        ContainerHeader header;
        if (ChannelStatus status = readHeader(header); status != ChannelStatus::Ok)
            return status;
        const bool ours = header.transactionId == transactionId;
        if (ours && header.is(ContainerType::Response))
            return readResponseParameters(header.code, response);

        // A camera may answer a data phase in with its response alone (above);
        // anything else but our data container is left over or out of place.
        const bool wanted = ours && header.is(ContainerType::Data) && dataPending;
        std::size_t delivered = 0;
        // Unwanted containers go through here as well, with no room, to move the pipe on to the
        // next header.
        if (ChannelStatus status = readPayload(wanted ? data : nullptr, wanted ? length : 0, delivered);
            status != ChannelStatus::Ok)
            return status;
        if (wanted) {
            dataPending = false;
            // At most length: a container larger than the caller's buffer is cut, and its surplus
            // is not reported.
            if (received)
                *received = static_cast<uint32_t>(delivered);
        }
    }
    // The limit keeps a device that sends container after container without a response from
    // holding the loop forever; transact() then starts recovery.
    return ChannelStatus::Failed;
}

// Finishes the container whose header readResponse() has just read. response is written only once
// the payload is complete, so a failed read leaves the caller's old value.
ChannelStatus PtpChannel::readResponseParameters(uint16_t code, PtpResponse& response)
{
    std::array<uint8_t, 4 * ContainerHeader::MAX_PARAMETERS> parameters{};
    std::size_t delivered = 0;
    if (ChannelStatus status = readPayload(parameters.data(), parameters.size(), delivered);
        status != ChannelStatus::Ok)
        return status;
    response = PtpResponse{};
    response.code = code;
    // The count comes from the payload's size, and bytes that do not fill a parameter are ignored:
    // 10 bytes give 2 parameters.
    response.parameterCount = static_cast<uint32_t>(delivered / 4);
    for (std::size_t i = 0; i < response.parameterCount; ++i)
        response.parameters[i] = readLe32(parameters.data() + 4 * i);
    return ChannelStatus::Ok;
}

} // namespace ovxusb
