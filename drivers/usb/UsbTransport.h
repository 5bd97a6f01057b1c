#pragma once

#include <cstddef>
#include <cstdint>

namespace ovxusb {

enum class TransferStatus {
    Ok,
    Timeout,
    Stall,    // the endpoint is halted
    NoDevice, // the device is gone
    Overflow, // the device sent more than the transfer could take
    Cancelled,
    Error,
};

struct TransferResult {
    TransferStatus status = TransferStatus::Ok;
    // Bytes moved before the transfer ended, also when it failed.
    std::size_t transferred = 0;
};

enum class Pipe {
    BulkIn,
    BulkOut,
    InterruptIn,
};

// The Still Image class's requests, sent on the control pipe to the
// interface (wValue 0, wIndex the interface number).
enum class ClassRequest : uint8_t {
    Cancel = 0x64,               // out, 6 bytes: cancellation code 0x4001, transaction id
    GetExtendedEventData = 0x65, // in: an event with parameters of any size
    DeviceReset = 0x66,          // out, no data
    GetDeviceStatus = 0x67,      // in: length, response code, halted endpoints
};

// The USB side of one claimed Still Image interface: its two bulk pipes, its
// interrupt pipe and the class requests on the control pipe. Bulk transfers are bounded by a timeout in
// milliseconds. The interrupt pipe is read from a thread of its own, while
// the bulk pipes are in use.
class UsbTransport {
public:
    virtual ~UsbTransport() = default;

    // One transfer of length bytes. A length that is not a multiple of the
    // packet size ends with a short packet; 0 sends a zero-length packet.
    [[nodiscard]] virtual TransferResult bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs) = 0;

    // One transfer of at most capacity bytes: it ends at a short packet (a
    // zero-length one too) or when capacity is full.
    [[nodiscard]] virtual TransferResult bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs) = 0;

    // Waits for one interrupt packet, until the pipe fails or
    // cancelInterrupt() is called (then Cancelled, now and ever after).
    [[nodiscard]] virtual TransferResult interruptIn(uint8_t* data, std::size_t capacity) = 0;
    virtual void cancelInterrupt() = 0;

    // A class request with its data from the device (at most capacity
    // bytes) or to it (length bytes, 0 for none).
    [[nodiscard]] virtual TransferResult controlIn(ClassRequest request, uint8_t* data, std::size_t capacity,
                                                   uint32_t timeoutMs) = 0;
    [[nodiscard]] virtual TransferResult controlOut(ClassRequest request, const uint8_t* data, std::size_t length,
                                                    uint32_t timeoutMs) = 0;

    // Clears a halt (stall) of the pipe.
    [[nodiscard]] virtual TransferStatus clearHalt(Pipe pipe) = 0;

    // The pipe's maximum packet size; 0 when the interface has no such pipe.
    virtual std::size_t packetSize(Pipe pipe) const = 0;
    // The pipe's endpoint address (direction bit included); 0 when the
    // interface has no such pipe.
    virtual uint8_t endpointAddress(Pipe pipe) const = 0;
};

} // namespace ovxusb
