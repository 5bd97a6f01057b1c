/*
 * Plays a PTP camera in memory: it joins bulk packets into containers, asks the test's handler for
 * an answer and queues the reply for bulk in. On the way it checks the host's conduct and records
 * breaches as violations instead of failing at once. Stalls, freezes, unplugging and busy polls
 * are armed in advance and take effect when byte counts or status requests reach them. mutex_
 * guards the bulk and control state and eventMutex_ the interrupt queue, so a waiting interrupt
 * read does not hold up bulk transfers; where both are needed, mutex_ is taken first.
 */
#include "support/usb/EmulatedPtpDevice.h"

#include <algorithm>
#include <cstring>

#include "ovx/ptp.h"
#include "support/usb/ClassRequestText.h"
#include "support/usb/PtpDataset.h"
#include "usb/ByteOrder.h"

namespace ovxusb::test {

namespace {

std::vector<uint8_t> container(ContainerType type, uint16_t code, uint32_t transactionId,
                               const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(ContainerHeader::SIZE + payload.size());
    // The length field counts the header as well as the payload.
    ContainerHeader{static_cast<uint32_t>(bytes.size()), static_cast<uint16_t>(type), code, transactionId}.encode(
        bytes.data());
    std::copy(payload.begin(), payload.end(), bytes.begin() + ContainerHeader::SIZE);
    return bytes;
}

std::vector<uint8_t> parameterBytes(const std::vector<uint32_t>& parameters)
{
    std::vector<uint8_t> bytes(4 * parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
        writeLe32(bytes.data() + 4 * i, parameters[i]);
    return bytes;
}

std::string hexOf(const uint8_t* bytes, std::size_t size)
{
    return hexBytes(std::vector<uint8_t>(bytes, bytes + size));
}

// Gives the 8 setup bytes in wire order: two single bytes, then three little-endian words, so a
// length of 6 ends the text with "06 00".
std::string setupText(const ControlSetup& setup)
{
    uint8_t bytes[8] = {setup.requestType, setup.request};
    writeLe16(bytes + 2, setup.value);
    writeLe16(bytes + 4, setup.index);
    writeLe16(bytes + 6, setup.length);
    return hexOf(bytes, sizeof bytes);
}

constexpr uint8_t CLASS_OUT = 0x21; // host to device, class, interface
constexpr uint8_t CLASS_IN = 0xA1;  // device to host, class, interface

} // namespace

EmulatedPtpDevice::EmulatedPtpDevice(std::size_t packetSize, std::size_t interruptPacketSize)
    : packet_(packetSize), interruptPacket_(interruptPacketSize)
{
    // The address lets a status reply and a violation name the pipe.
    in_.endpoint = BULK_IN_ENDPOINT;
    out_.endpoint = BULK_OUT_ENDPOINT;
}

void EmulatedPtpDevice::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

// A command with this code is held until its data container arrives; one with another code is
// answered at once.
void EmulatedPtpDevice::expectDataOut(uint16_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dataOutCodes_.insert(code);
}

// When set, a sent container whose size is a multiple of the packet size is followed by an empty
// packet.
void EmulatedPtpDevice::setSendsZeroLengthPackets(bool sends)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sendsZeroLength_ = sends;
}

// atByte is compared with all the bytes the pipe has ever moved, not those since this call: to
// stall 1024 bytes further on, pass bytesMoved(pipe) + 1024. The stall strikes once, before the
// first packet at or past that point.
void EmulatedPtpDevice::stallAt(Pipe pipe, uint64_t atByte, uint16_t reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PipeState& state = pipe == Pipe::BulkIn ? in_ : out_;
    state.stallAt = atByte;
    state.stallArmed = true;
    state.stallReason = reason;
}

// Unlike a stall, a freeze lasts: transfers that reach it time out until a well-formed Cancel, a
// Device Reset or a replug lifts it.
void EmulatedPtpDevice::freezeAt(Pipe pipe, uint64_t atByte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PipeState& state = pipe == Pipe::BulkIn ? in_ : out_;
    state.freezeAt = atByte;
    state.freezeArmed = true;
}

void EmulatedPtpDevice::busyFor(int polls)
{
    std::lock_guard<std::mutex> lock(mutex_);
    busyPolls_ = polls;
}

// Each well-formed Cancel adds this many busy polls to those still left, even a Cancel that comes
// too late to stop anything.
void EmulatedPtpDevice::setBusyAfterCancel(int polls)
{
    std::lock_guard<std::mutex> lock(mutex_);
    busyAfterCancel_ = polls;
}

// Starts the device inside a transaction the present host knows nothing of. It ignores containers
// and reports busy until that transaction is cancelled by its id, the device is reset or it is
// replugged.
void EmulatedPtpDevice::leaveMidTransaction(uint32_t transactionId, std::size_t unsent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    inSession_ = true;
    stale_ = true;
    staleTransactionId_ = transactionId;
    expectedTransactionId_ = transactionId + 1;
    // The middle of a data container: no header where the host looks for one.
    std::vector<uint8_t> rest(unsent);
    for (std::size_t i = 0; i < unsent; ++i)
        rest[i] = static_cast<uint8_t>(0xA5 ^ (i * 13));
    outgoing_.push_back(Outgoing{std::move(rest), 0, false});
}

// The limit counts both bulk directions together, over the device's whole life.
void EmulatedPtpDevice::unplugAt(uint64_t bulkBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unplugAt_ = bulkBytes;
}

void EmulatedPtpDevice::unplug()
{
    // Set before the lock is taken: a reader in interruptIn either sees it in its check or is
    // already waiting when the notification comes.
    gone_ = true;
    std::lock_guard<std::mutex> lock(eventMutex_);
    eventArrived_.notify_all();
}

void EmulatedPtpDevice::replug()
{
    std::lock_guard<std::mutex> lock(mutex_);
    returnToIdle();
    // The byte counts survive a replug, so with the old limit still in place the next transfer
    // would unplug the device again.
    unplugAt_ = UINT64_MAX;
    gone_ = false;
}

void EmulatedPtpDevice::queueContainer(ContainerType type, uint16_t code, uint32_t transactionId,
                                       const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> lock(mutex_);
    send(type, code, transactionId, payload);
}

// The bytes go out as they are, with no header added, and reading them to the end does not close
// an open transaction.
void EmulatedPtpDevice::queueRaw(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    outgoing_.push_back(Outgoing{bytes, 0, false});
}

void EmulatedPtpDevice::queueEvent(uint16_t code, const std::vector<uint32_t>& parameters)
{
    std::vector<uint8_t> bytes = container(ContainerType::Event, code, 0, parameterBytes(parameters));
    std::lock_guard<std::mutex> lock(eventMutex_);
    for (std::size_t offset = 0; offset < bytes.size(); offset += interruptPacket_) {
        std::size_t size = std::min(interruptPacket_, bytes.size() - offset);
        eventPackets_.emplace_back(bytes.data() + offset, bytes.data() + offset + size);
    }
    // A container that ends on a packet boundary needs an empty packet to show its end: 16 bytes
    // in packets of 8 go as 8, 8 and 0.
    if (bytes.size() % interruptPacket_ == 0)
        eventPackets_.emplace_back();
    eventArrived_.notify_all();
}

std::vector<ReceivedOperation> EmulatedPtpDevice::operations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return operations_;
}

std::vector<std::string> EmulatedPtpDevice::violations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

std::vector<std::string> EmulatedPtpDevice::controlLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return controlLog_;
}

std::vector<uint32_t> EmulatedPtpDevice::timeouts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
}

uint64_t EmulatedPtpDevice::bytesMoved(Pipe pipe) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pipe == Pipe::BulkIn ? in_.moved : out_.moved;
}

uint64_t EmulatedPtpDevice::bytesMovedWithin(const uint8_t* begin, const uint8_t* end) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t bytes = 0;
    for (const Transfer& transfer : transfers_) {
        // A transfer counts in full when its buffer starts in [begin, end). std::less orders
        // pointers into different arrays too, which the plain operators do not promise.
        if (std::less_equal<const uint8_t*>()(begin, transfer.data) && std::less<const uint8_t*>()(transfer.data, end))
            bytes += transfer.transferred;
    }
    return bytes;
}

// Callers hold mutex_ already, as for the other private helpers of the bulk and control side;
// locking it here again would deadlock.
void EmulatedPtpDevice::violation(const std::string& what)
{
    violations_.push_back(what);
}

// Forgets both directions of the transaction: queued output, a partly received container and data
// still awaited. Halts, the session and the expected transaction id are left alone.
void EmulatedPtpDevice::dropTransaction()
{
    outgoing_.clear();
    zeroLengthToSend_ = false;
    receiving_.clear();
    zeroLengthDue_ = false;
    awaitingData_ = false;
    pending_ = ReceivedOperation{};
    transactionOpen_ = false;
}

// Rejects the current transaction. The pipe refuses transfers until its halt is cleared,
// deviceStatus reports the reason meanwhile, and statusDue_ makes a command a violation until a
// status request has returned OK.
void EmulatedPtpDevice::halt(PipeState& pipe, uint16_t reason)
{
    // A command rejected as it came has used its transaction id all the same.
    if (inSession_ && !transactionOpen_ && &pipe == &out_)
        ++expectedTransactionId_;
    dropTransaction();
    pipe.halted = true;
    haltReason_ = reason;
    rejected_ = true;
    statusDue_ = true;
}

// Ends the session, so transaction id 0 is due again, and lifts halts, armed stalls and freezes,
// busy polls and the stale state. Logs and byte counts stay.
void EmulatedPtpDevice::returnToIdle()
{
    dropTransaction();
    in_.halted = false;
    out_.halted = false;
    in_.stallArmed = false;
    out_.stallArmed = false;
    in_.freezeArmed = false;
    out_.freezeArmed = false;
    inSession_ = false;
    expectedTransactionId_ = 0;
    rejected_ = false;
    statusDue_ = false;
    busyPolls_ = 0;
    stale_ = false;
}

// Called before each packet, so a fault can strike in the middle of a transfer. The order of the
// tests decides which fault shows: a missing device before a halt, a halt before a freeze.
bool EmulatedPtpDevice::mayMove(PipeState& pipe, TransferStatus& status)
{
    // Limits are met between packets: with unplugAt_ 1000 and packets of 512, the packets at 0 and
    // 512 go through and the third finds 1024 moved.
    if (!gone_ && in_.moved + out_.moved >= unplugAt_)
        unplug();
    if (gone_) {
        status = TransferStatus::NoDevice;
        return false;
    }
    if (!pipe.halted && pipe.stallArmed && pipe.moved >= pipe.stallAt) {
        // Disarmed first, since moved stays past stallAt: otherwise the same stall would return as
        // soon as the halt was cleared.
        pipe.stallArmed = false;
        halt(pipe, pipe.stallReason);
    }
    if (pipe.halted) {
        status = TransferStatus::Stall;
        return false;
    }
    if (pipe.freezeArmed && pipe.moved >= pipe.freezeAt) {
        status = TransferStatus::Timeout;
        return false;
    }
    return true;
}

// Takes the buffer packet by packet. When a fault stops it, the result carries the fault's status
// along with the bytes moved before it.
TransferResult EmulatedPtpDevice::bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.push_back(timeoutMs);
    TransferStatus status = TransferStatus::Ok;
    std::size_t moved = 0;
    // The body runs at least once, so a call with length 0 delivers one empty packet.
    do {
        if (!mayMove(out_, status))
            break;
        std::size_t size = std::min(packet_, length - moved);
        out_.moved += size;
        moved += size;
        receivePacket(data + moved - size, size);
        // A length of 1024 in packets of 512 ends the loop after two full packets; the empty
        // packet that must follow takes a call of its own.
        if (size < packet_)
            break;
    } while (moved < length);
    // Failed transfers are recorded too. The pointer serves only as an address to compare later,
    // so the buffer may be gone by then.
    transfers_.push_back({data, moved});
    return {status, moved};
}

// Collects packets in receiving_ until the length named in the container's header is reached, then
// passes the container on.
void EmulatedPtpDevice::receivePacket(const uint8_t* packet, std::size_t size)
{
    // Only the very next packet can be the empty one that is due. A packet with content is
    // reported and then handled as the start of a new container.
    if (zeroLengthDue_) {
        zeroLengthDue_ = false;
        if (size == 0)
            return;
        violation("no zero-length packet after a container of a multiple of the packet size");
    }
    if (rejected_ && receiving_.empty()) {
        // After a halt or a Cancel only a new command may come.
        const bool command =
            size >= ContainerHeader::SIZE && ContainerHeader::decode(packet).is(ContainerType::Command);
        if (!command) {
            violation("the rest of a rejected transaction's container sent after the halt");
            return;
        }
        rejected_ = false;
    }
    if (size == 0 && receiving_.empty()) {
        violation("a zero-length packet where no container ended");
        return;
    }
    receiving_.insert(receiving_.end(), packet, packet + size);
    // The length field cannot be relied on to be there before a whole header has come in, as a
    // first packet may be smaller than that.
    if (receiving_.size() >= ContainerHeader::SIZE) {
        const uint32_t length = readLe32(receiving_.data());
        if (length < ContainerHeader::SIZE) {
            violation("a container shorter than its header");
            receiving_.clear();
            return;
        }
        if (receiving_.size() > length) {
            violation("bytes past the end of a container in the same transfer");
            // With the excess cut off, the sizes match and the container is still handled below.
            receiving_.resize(length);
        }
        if (receiving_.size() == length) {
            std::vector<uint8_t> complete;
            // Leaves receiving_ empty before the container is handled, so the next packet starts a
            // new one.
            complete.swap(receiving_);
            // 1024 bytes in packets of 512 have no short packet to mark their end, so an empty one
            // is due; 1000 bytes end with a packet of 488.
            zeroLengthDue_ = length % packet_ == 0;
            receiveContainer(complete);
            return;
        }
    }
    // A short packet ends a USB transfer, so the rest of the container can no longer follow.
    if (size < packet_) {
        violation("a short packet before the end of a container");
        receiving_.clear();
    }
}

// Handles one whole container. A command is answered at once or, if its code expects data, kept in
// pending_ until the data container completes it. Most breaches are noted and the command still
// carried out, so a test sees them along with what follows.
void EmulatedPtpDevice::receiveContainer(const std::vector<uint8_t>& bytes)
{
    const ContainerHeader header = ContainerHeader::decode(bytes.data());
    // Still in an earlier host's transaction, the camera takes nothing new.
    if (stale_)
        return;
    if (header.is(ContainerType::Command)) {
        if (statusDue_)
            violation("a command before Get Device Status told the device ready again");
        if (transactionOpen_)
            violation("a command while transaction " + std::to_string(openTransactionId_) + " was still open");
        if (awaitingData_)
            violation("a command where the data of the one before was due");
        awaitingData_ = false;
        ReceivedOperation operation;
        operation.code = header.code;
        operation.transactionId = header.transactionId;
        // Trailing bytes that fill no whole parameter are skipped here and reported below.
        for (std::size_t offset = ContainerHeader::SIZE; offset + 4 <= bytes.size(); offset += 4)
            operation.parameters.push_back(readLe32(bytes.data() + offset));
        if (operation.parameters.size() > ContainerHeader::MAX_PARAMETERS || bytes.size() % 4 != 0)
            violation("a command container of a length that holds no 0 to 5 parameters");
        if (!inSession_ && header.transactionId != 0)
            violation("transaction id " + std::to_string(header.transactionId) + " outside a session");
        if (inSession_ && header.transactionId != expectedTransactionId_)
            violation("transaction id " + std::to_string(header.transactionId) + " where " +
                      std::to_string(expectedTransactionId_) + " was due");
        // Counts on from the id received, not the one that was due, so a single wrong id is not
        // reported again for each later command.
        if (inSession_)
            expectedTransactionId_ = header.transactionId + 1;
        transactionOpen_ = true;
        openTransactionId_ = header.transactionId;
        if (dataOutCodes_.count(header.code)) {
            pending_ = operation;
            awaitingData_ = true;
            return;
        }
        answer(operation);
        return;
    }
    if (header.is(ContainerType::Data)) {
        if (!awaitingData_) {
            violation("a data container without its command");
            return;
        }
        if (header.transactionId != pending_.transactionId || header.code != pending_.code)
            violation("a data container of another transaction");
        // Data with the wrong id or code has been reported, yet it still completes the pending
        // command.
        awaitingData_ = false;
        pending_.hadData = true;
        pending_.data.assign(bytes.begin() + ContainerHeader::SIZE, bytes.end());
        answer(pending_);
        pending_ = ReceivedOperation{};
        return;
    }
    violation("a container of type " + std::to_string(header.type) + " from the host");
}

void EmulatedPtpDevice::answer(const ReceivedOperation& operation)
{
    // The handler runs with mutex_ held, so it must not call members of this device that lock it.
    // Without a handler the default answer is used.
    EmulatedAnswer reply = handler_ ? handler_(operation) : EmulatedAnswer{};
    operations_.push_back(operation);
    // The operation is on record, but its transaction stays open with nothing queued, so the
    // host's reads time out until it cancels or resets.
    if (!reply.responds)
        return;
    // A session that was already open counts as accepted, and the next transaction id due is 1 in
    // that case as well.
    const bool accepted = reply.responseCode == PTP_RC_OK || reply.responseCode == PTP_RC_SESSION_ALREADY_OPEN;
    if (operation.code == PTP_OP_OPEN_SESSION && accepted) {
        inSession_ = true;
        expectedTransactionId_ = 1;
    }
    if (operation.code == PTP_OP_CLOSE_SESSION && reply.responseCode == PTP_RC_OK)
        inSession_ = false;
    if (reply.sendsData)
        send(ContainerType::Data, operation.code, operation.transactionId, reply.data);
    // Queued behind the data. The last argument closes the transaction when the host has read the
    // response to its end, not when it is queued.
    send(ContainerType::Response, reply.responseCode, operation.transactionId, parameterBytes(reply.responseParameters),
         true);
}

void EmulatedPtpDevice::send(ContainerType type, uint16_t code, uint32_t transactionId,
                             const std::vector<uint8_t>& payload, bool endsTransaction)
{
    outgoing_.push_back(Outgoing{container(type, code, transactionId, payload), 0, endsTransaction});
}

// Sends queued packets until one is short, the buffer is full or a fault strikes. An empty queue
// gives Timeout at once, without waiting, together with the bytes already moved.
TransferResult EmulatedPtpDevice::bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.push_back(timeoutMs);
    TransferStatus status = TransferStatus::Ok;
    std::size_t moved = 0;
    for (;;) {
        if (!mayMove(in_, status))
            break;
        // The empty packet ends the transfer: after full packets in this call, or as a result of 0
        // bytes when the previous buffer was filled exactly.
        if (zeroLengthToSend_) {
            zeroLengthToSend_ = false;
            break;
        }
        if (outgoing_.empty()) {
            status = TransferStatus::Timeout;
            break;
        }
        Outgoing& front = outgoing_.front();
        // A packet never joins two containers, so the last one of a container is short unless the
        // size is a multiple of packet_.
        const std::size_t size = std::min(packet_, front.bytes.size() - front.offset);
        // A packet cannot be split between transfers: in a buffer of 1000 bytes the second packet
        // of 512 finds room for 488. It stays queued for the next call.
        if (size > capacity - moved) {
            violation("a packet of " + std::to_string(size) + " bytes overflows a transfer with " +
                      std::to_string(capacity - moved) + " bytes of room");
            status = TransferStatus::Overflow;
            break;
        }
        std::memcpy(data + moved, front.bytes.data() + front.offset, size);
        front.offset += size;
        moved += size;
        in_.moved += size;
        if (front.offset == front.bytes.size()) {
            // Everything needed from front is read before pop_front destroys it.
            zeroLengthToSend_ = sendsZeroLength_ && front.bytes.size() % packet_ == 0;
            if (front.endsTransaction)
                transactionOpen_ = false;
            outgoing_.pop_front();
        }
        // A full buffer stops the loop before an empty packet still owed, which then waits for the
        // next call.
        if (size < packet_ || moved == capacity)
            break;
    }
    transfers_.push_back({data, moved});
    return {status, moved};
}

// Waits without a time limit. Cancellation is tested first and a missing device second, so packets
// still queued are not delivered after either.
TransferResult EmulatedPtpDevice::interruptIn(uint8_t* data, std::size_t capacity)
{
    std::unique_lock<std::mutex> lock(eventMutex_);
    eventArrived_.wait(lock, [this] { return interruptCancelled_ || gone_ || !eventPackets_.empty(); });
    if (interruptCancelled_)
        return {TransferStatus::Cancelled, 0};
    if (gone_)
        return {TransferStatus::NoDevice, 0};
    std::vector<uint8_t> packet = std::move(eventPackets_.front());
    eventPackets_.pop_front();
    // The packet has already left the queue, so after an overflow the next call gets the one
    // behind it.
    if (packet.size() > capacity)
        return {TransferStatus::Overflow, 0};
    std::copy(packet.begin(), packet.end(), data);
    return {TransferStatus::Ok, packet.size()};
}

void EmulatedPtpDevice::cancelInterrupt()
{
    std::lock_guard<std::mutex> lock(eventMutex_);
    // The flag stays set, so it also ends a read that starts only after this call.
    interruptCancelled_ = true;
    eventArrived_.notify_all();
}

TransferResult EmulatedPtpDevice::control(const ControlSetup& setup, uint8_t* data)
{
    if (gone_)
        return {TransferStatus::NoDevice, 0};
    std::lock_guard<std::mutex> lock(mutex_);
    const bool in = setup.requestType & 0x80;
    // Without the direction bit 0x21 and 0xA1 are both 0x21, so one comparison covers type and
    // recipient for both directions.
    if ((setup.requestType & 0x7F) != (CLASS_OUT & 0x7F) || setup.index != INTERFACE_NUMBER || setup.value != 0)
        violation("a class request " + setupText(setup) + " not addressed to the interface as the class has it");
    // A known request in the wrong direction breaks out of the switch and ends like an unknown
    // one, with a violation and a stall.
    switch (setup.request) {
    case static_cast<uint8_t>(ClassRequest::Cancel):
        if (!in)
            return cancel(setup, data);
        break;
    case static_cast<uint8_t>(ClassRequest::GetDeviceStatus):
        if (in)
            return deviceStatus(setup, data);
        break;
    case static_cast<uint8_t>(ClassRequest::DeviceReset):
        if (!in)
            return deviceReset(setup);
        break;
    case static_cast<uint8_t>(ClassRequest::GetExtendedEventData):
        // The camera's events all fit their containers: it has none to give.
        controlLog_.push_back(setupText(setup) + " -> stall");
        return {TransferStatus::Stall, 0};
    default:
        break;
    }
    violation("an unknown class request " + setupText(setup));
    controlLog_.push_back(setupText(setup) + " -> stall");
    return {TransferStatus::Stall, 0};
}

// A well-formed Cancel succeeds as a request even when it stops nothing; what the device made of
// it shows in the status, the halts and the violations.
TransferResult EmulatedPtpDevice::cancel(const ControlSetup& setup, const uint8_t* data)
{
    controlLog_.push_back(setupText(setup) + (setup.length ? " " + hexOf(data, setup.length) : ""));
    if (setup.length != 6 || readLe16(data) != 0x4001) {
        violation("a Cancel without the cancellation code and a transaction id");
        return {TransferStatus::Stall, 0};
    }
    // The id follows the 2 bytes of the cancellation code.
    const uint32_t transactionId = readLe32(data + 2);
    busyPolls_ += busyAfterCancel_;
    in_.freezeArmed = false;
    out_.freezeArmed = false;
    if (stale_) {
        // Only the transaction the camera is in can be cancelled; the host
        // that started it is gone with its id.
        if (transactionId == staleTransactionId_)
            returnToIdle();
        return {TransferStatus::Ok, setup.length};
    }
    if (!transactionOpen_)
        return {TransferStatus::Ok, setup.length}; // too late: the transaction ended on its own
    if (transactionId != openTransactionId_) {
        violation("a Cancel of transaction " + std::to_string(transactionId) + " while " +
                  std::to_string(openTransactionId_) + " was open");
        return {TransferStatus::Ok, setup.length};
    }
    // Halts the pipe in use: bulk out while data is awaited or a container is half received, bulk
    // in otherwise. The host then has to clear that halt and poll the status until it is OK.
    halt(awaitingData_ || receiving_.size() ? out_ : in_, TRANSACTION_CANCELLED);
    return {TransferStatus::Ok, setup.length};
}

// Busy polls come first, then a stale transaction, then halts. Only a reply of OK clears
// statusDue_ and so permits the next command.
TransferResult EmulatedPtpDevice::deviceStatus(const ControlSetup& setup, uint8_t* data)
{
    // Holds the length and the code, which are written last, once the endpoints are known: one
    // halted pipe makes the reply 8 bytes long, two make it 12.
    std::vector<uint8_t> reply(4);
    uint16_t code = PTP_RC_OK;
    if (busyPolls_ > 0) {
        --busyPolls_;
        code = PTP_RC_DEVICE_BUSY;
    } else if (stale_) {
        code = PTP_RC_DEVICE_BUSY;
    } else if (in_.halted || out_.halted) {
        code = haltReason_;
        for (const PipeState* pipe : {&in_, &out_}) {
            if (pipe->halted) {
                std::vector<uint8_t> endpoint = parameterBytes({pipe->endpoint});
                reply.insert(reply.end(), endpoint.begin(), endpoint.end());
            }
        }
    } else {
        statusDue_ = false;
    }
    writeLe16(reply.data(), static_cast<uint16_t>(reply.size()));
    writeLe16(reply.data() + 2, code);
    if (setup.length < 4)
        violation("a Get Device Status with room for less than its length and code");
    // The reply is cut to the room the host asked for, while its length field still gives the full
    // size.
    const std::size_t size = std::min<std::size_t>(reply.size(), setup.length);
    std::memcpy(data, reply.data(), size);
    controlLog_.push_back(setupText(setup) + " -> " + hexOf(reply.data(), size));
    return {TransferStatus::Ok, size};
}

TransferResult EmulatedPtpDevice::deviceReset(const ControlSetup& setup)
{
    controlLog_.push_back(setupText(setup));
    if (setup.length != 0)
        violation("a Device Reset with data");
    returnToIdle();
    return {TransferStatus::Ok, 0};
}

TransferResult EmulatedPtpDevice::controlIn(ClassRequest request, uint8_t* data, std::size_t capacity,
                                            uint32_t /*timeoutMs*/)
{
    // The length field of a setup packet has 16 bits, so capacity must not exceed 65535.
    ControlSetup setup{CLASS_IN, static_cast<uint8_t>(request), 0, INTERFACE_NUMBER, static_cast<uint16_t>(capacity)};
    return control(setup, data);
}

TransferResult EmulatedPtpDevice::controlOut(ClassRequest request, const uint8_t* data, std::size_t length,
                                             uint32_t /*timeoutMs*/)
{
    // control() takes a writable pointer for both directions and the caller's data is const, so it
    // gets a copy.
    std::vector<uint8_t> copy(data, data + length);
    ControlSetup setup{CLASS_OUT, static_cast<uint8_t>(request), 0, INTERFACE_NUMBER, static_cast<uint16_t>(length)};
    return control(setup, copy.data());
}

TransferStatus EmulatedPtpDevice::clearHalt(Pipe pipe)
{
    if (gone_)
        return TransferStatus::NoDevice;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t endpoint = endpointAddress(pipe);
    controlLog_.push_back("clear halt " + hexOf(&endpoint, 1));
    if (pipe == Pipe::InterruptIn) {
        violation("a halt cleared on the interrupt pipe, which never halts");
        return TransferStatus::Ok;
    }
    PipeState& state = pipe == Pipe::BulkIn ? in_ : out_;
    if (!state.halted)
        violation("a halt cleared on endpoint " + hexOf(&state.endpoint, 1) + ", which was not halted");
    // Clears this pipe alone. statusDue_ is untouched, so a command sent before a status of OK is
    // still a violation.
    state.halted = false;
    return TransferStatus::Ok;
}

std::size_t EmulatedPtpDevice::packetSize(Pipe pipe) const
{
    return pipe == Pipe::InterruptIn ? interruptPacket_ : packet_;
}

uint8_t EmulatedPtpDevice::endpointAddress(Pipe pipe) const
{
    return pipe == Pipe::BulkIn ? BULK_IN_ENDPOINT : pipe == Pipe::BulkOut ? BULK_OUT_ENDPOINT : INTERRUPT_ENDPOINT;
}

std::vector<uint8_t> deviceInfoDataset(const std::u16string& manufacturer, const std::u16string& model,
                                       const std::u16string& version, const std::u16string& serial,
                                       const std::vector<uint16_t>& operations)
{
    // The fields carry no tags, so a reader knows them by their order alone; an empty string or
    // array must still be written to keep the later ones in place.
    return PtpDataset()
        .u16(100) // StandardVersion
        .u32(0)   // VendorExtensionID
        .u16(0)   // VendorExtensionVersion
        .string(u"")
        .u16(0) // FunctionalMode
        .array16(operations)
        .array16({})                // events
        .array16({})                // properties
        .array16({})                // capture formats
        .array16({PTP_FORMAT_TIFF}) // image formats
        .string(manufacturer)
        .string(model)
        .string(version)
        .string(serial)
        .bytes();
}

} // namespace ovxusb::test
