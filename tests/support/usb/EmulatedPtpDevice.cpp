#include "support/usb/EmulatedPtpDevice.h"

#include <algorithm>
#include <cstring>

#include "ovx/ptp.h"
#include "usb/ByteOrder.h"

namespace ovxusb::test {

namespace {

std::vector<uint8_t> container(ContainerType type, uint16_t code, uint32_t transactionId,
                               const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(ContainerHeader::SIZE + payload.size());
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

void appendString(std::vector<uint8_t>& bytes, const std::u16string& text)
{
    if (text.empty()) {
        bytes.push_back(0);
        return;
    }
    bytes.push_back(static_cast<uint8_t>(text.size() + 1));
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

} // namespace

EmulatedPtpDevice::EmulatedPtpDevice(std::size_t packetSize, std::size_t interruptPacketSize)
    : packet_(packetSize), interruptPacket_(interruptPacketSize)
{
}

void EmulatedPtpDevice::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void EmulatedPtpDevice::expectDataOut(uint16_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dataOutCodes_.insert(code);
}

void EmulatedPtpDevice::setSendsZeroLengthPackets(bool sends)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sendsZeroLength_ = sends;
}

void EmulatedPtpDevice::stallAt(Pipe pipe, uint64_t atByte, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PipeState& state = pipe == Pipe::BulkIn ? in_ : out_;
    state.stallAt = atByte;
    state.stallsLeft = times;
}

void EmulatedPtpDevice::unplugAt(uint64_t bulkBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unplugAt_ = bulkBytes;
}

void EmulatedPtpDevice::unplug()
{
    gone_ = true;
    std::lock_guard<std::mutex> lock(eventMutex_);
    eventArrived_.notify_all();
}

void EmulatedPtpDevice::queueContainer(ContainerType type, uint16_t code, uint32_t transactionId,
                                       const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> lock(mutex_);
    send(type, code, transactionId, payload);
}

void EmulatedPtpDevice::queueRaw(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    outgoing_.push_back(Outgoing{bytes, 0});
}

void EmulatedPtpDevice::queueEvent(uint16_t code, const std::vector<uint32_t>& parameters)
{
    std::vector<uint8_t> bytes = container(ContainerType::Event, code, 0, parameterBytes(parameters));
    std::lock_guard<std::mutex> lock(eventMutex_);
    for (std::size_t offset = 0; offset < bytes.size(); offset += interruptPacket_) {
        std::size_t size = std::min(interruptPacket_, bytes.size() - offset);
        eventPackets_.emplace_back(bytes.begin() + offset, bytes.begin() + offset + size);
    }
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

int EmulatedPtpDevice::clearHalts(Pipe pipe) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pipe == Pipe::BulkIn ? in_.clears : out_.clears;
}

std::vector<uint32_t> EmulatedPtpDevice::timeouts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
}

uint64_t EmulatedPtpDevice::bytesMovedWithin(const uint8_t* begin, const uint8_t* end) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t bytes = 0;
    for (const Transfer& transfer : transfers_) {
        if (std::less_equal<const uint8_t*>()(begin, transfer.data) && std::less<const uint8_t*>()(transfer.data, end))
            bytes += transfer.transferred;
    }
    return bytes;
}

void EmulatedPtpDevice::violation(const std::string& what)
{
    violations_.push_back(what);
}

bool EmulatedPtpDevice::mayMove(PipeState& pipe, TransferStatus& status)
{
    if (!gone_ && in_.moved + out_.moved >= unplugAt_)
        unplug();
    if (gone_) {
        status = TransferStatus::NoDevice;
        return false;
    }
    if (!pipe.halted && pipe.stallsLeft > 0 && pipe.moved >= pipe.stallAt) {
        --pipe.stallsLeft;
        pipe.halted = true;
    }
    if (pipe.halted) {
        status = TransferStatus::Stall;
        return false;
    }
    return true;
}

TransferResult EmulatedPtpDevice::bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.push_back(timeoutMs);
    TransferStatus status = TransferStatus::Ok;
    std::size_t moved = 0;
    do {
        if (!mayMove(out_, status))
            break;
        std::size_t size = std::min(packet_, length - moved);
        out_.moved += size;
        moved += size;
        receivePacket(data + moved - size, size);
        if (size < packet_)
            break;
    } while (moved < length);
    transfers_.push_back({data, moved});
    return {status, moved};
}

void EmulatedPtpDevice::receivePacket(const uint8_t* packet, std::size_t size)
{
    if (zeroLengthDue_) {
        zeroLengthDue_ = false;
        if (size == 0)
            return;
        violation("no zero-length packet after a container of a multiple of the packet size");
    }
    if (size == 0 && receiving_.empty()) {
        violation("a zero-length packet where no container ended");
        return;
    }
    receiving_.insert(receiving_.end(), packet, packet + size);
    if (receiving_.size() >= ContainerHeader::SIZE) {
        const uint32_t length = readLe32(receiving_.data());
        if (length < ContainerHeader::SIZE) {
            violation("a container shorter than its header");
            receiving_.clear();
            return;
        }
        if (receiving_.size() > length) {
            violation("bytes past the end of a container in the same transfer");
            receiving_.resize(length);
        }
        if (receiving_.size() == length) {
            std::vector<uint8_t> complete;
            complete.swap(receiving_);
            zeroLengthDue_ = length % packet_ == 0;
            receiveContainer(complete);
            return;
        }
    }
    if (size < packet_) {
        violation("a short packet before the end of a container");
        receiving_.clear();
    }
}

void EmulatedPtpDevice::receiveContainer(const std::vector<uint8_t>& bytes)
{
    const ContainerHeader header = ContainerHeader::decode(bytes.data());
    if (header.is(ContainerType::Command)) {
        if (awaitingData_)
            violation("a command where the data of the one before was due");
        awaitingData_ = false;
        ReceivedOperation operation;
        operation.code = header.code;
        operation.transactionId = header.transactionId;
        for (std::size_t offset = ContainerHeader::SIZE; offset + 4 <= bytes.size(); offset += 4)
            operation.parameters.push_back(readLe32(bytes.data() + offset));
        if (operation.parameters.size() > ContainerHeader::MAX_PARAMETERS || bytes.size() % 4 != 0)
            violation("a command container of a length that holds no 0 to 5 parameters");
        if (!inSession_ && header.transactionId != 0)
            violation("transaction id " + std::to_string(header.transactionId) + " outside a session");
        if (inSession_ && header.transactionId != expectedTransactionId_)
            violation("transaction id " + std::to_string(header.transactionId) + " where " +
                      std::to_string(expectedTransactionId_) + " was due");
        if (inSession_)
            expectedTransactionId_ = header.transactionId + 1;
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
    EmulatedAnswer reply = handler_ ? handler_(operation) : EmulatedAnswer{};
    operations_.push_back(operation);
    if (!reply.responds)
        return;
    const bool accepted = reply.responseCode == PTP_RC_OK || reply.responseCode == PTP_RC_SESSION_ALREADY_OPEN;
    if (operation.code == PTP_OP_OPEN_SESSION && accepted) {
        inSession_ = true;
        expectedTransactionId_ = 1;
    }
    if (operation.code == PTP_OP_CLOSE_SESSION && reply.responseCode == PTP_RC_OK)
        inSession_ = false;
    if (reply.sendsData)
        send(ContainerType::Data, operation.code, operation.transactionId, reply.data);
    send(ContainerType::Response, reply.responseCode, operation.transactionId,
         parameterBytes(reply.responseParameters));
}

void EmulatedPtpDevice::send(ContainerType type, uint16_t code, uint32_t transactionId,
                             const std::vector<uint8_t>& payload)
{
    outgoing_.push_back(Outgoing{container(type, code, transactionId, payload), 0});
}

TransferResult EmulatedPtpDevice::bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.push_back(timeoutMs);
    TransferStatus status = TransferStatus::Ok;
    std::size_t moved = 0;
    for (;;) {
        if (!mayMove(in_, status))
            break;
        if (zeroLengthToSend_) {
            zeroLengthToSend_ = false;
            break;
        }
        if (outgoing_.empty()) {
            status = TransferStatus::Timeout;
            break;
        }
        Outgoing& front = outgoing_.front();
        const std::size_t size = std::min(packet_, front.bytes.size() - front.offset);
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
            zeroLengthToSend_ = sendsZeroLength_ && front.bytes.size() % packet_ == 0;
            outgoing_.pop_front();
        }
        if (size < packet_ || moved == capacity)
            break;
    }
    transfers_.push_back({data, moved});
    return {status, moved};
}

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
    if (packet.size() > capacity)
        return {TransferStatus::Overflow, 0};
    std::copy(packet.begin(), packet.end(), data);
    return {TransferStatus::Ok, packet.size()};
}

void EmulatedPtpDevice::cancelInterrupt()
{
    std::lock_guard<std::mutex> lock(eventMutex_);
    interruptCancelled_ = true;
    eventArrived_.notify_all();
}

TransferStatus EmulatedPtpDevice::clearHalt(Pipe pipe)
{
    if (gone_)
        return TransferStatus::NoDevice;
    if (pipe == Pipe::InterruptIn)
        return TransferStatus::Ok;
    std::lock_guard<std::mutex> lock(mutex_);
    PipeState& state = pipe == Pipe::BulkIn ? in_ : out_;
    state.halted = false;
    ++state.clears;
    return TransferStatus::Ok;
}

std::size_t EmulatedPtpDevice::packetSize(Pipe pipe) const
{
    return pipe == Pipe::InterruptIn ? interruptPacket_ : packet_;
}

std::vector<uint8_t> deviceInfoDataset(const std::u16string& manufacturer, const std::u16string& model,
                                       const std::u16string& version, const std::u16string& serial)
{
    std::vector<uint8_t> bytes;
    auto append16 = [&](uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    auto append32 = [&](uint32_t value) {
        append16(static_cast<uint16_t>(value));
        append16(static_cast<uint16_t>(value >> 16));
    };
    append16(100); // StandardVersion
    append32(0);   // VendorExtensionID
    append16(0);   // VendorExtensionVersion
    appendString(bytes, u"");
    append16(0); // FunctionalMode
    const std::vector<uint16_t> operations = {PTP_OP_GET_DEVICE_INFO, PTP_OP_OPEN_SESSION, PTP_OP_CLOSE_SESSION};
    append32(static_cast<uint32_t>(operations.size()));
    for (uint16_t code : operations)
        append16(code);
    for (int array = 0; array < 4; ++array) // events, properties, capture and image formats
        append32(0);
    appendString(bytes, manufacturer);
    appendString(bytes, model);
    appendString(bytes, version);
    appendString(bytes, serial);
    return bytes;
}

} // namespace ovxusb::test
