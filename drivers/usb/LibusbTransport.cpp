/*
 * Carries out blocking bulk, control and interrupt transfers on one claimed interface and turns
 * libusb's results into the transport's own statuses. Bulk and control calls use libusb's
 * synchronous functions with a timeout. interruptIn() instead submits an asynchronous transfer and
 * handles events until the callback marks it complete, so that cancelInterrupt() can end the wait
 * from another thread. Those two share the transfer pointer and the cancelled flag under
 * interruptMutex_. No call may still be running when the destructor gives up the handle.
 */
#include "LibusbTransport.h"

#include <algorithm>
#include <climits>
#include <libusb.h>

namespace ovxusb {

namespace {

// The class requests' request types: class, recipient the interface.
constexpr uint8_t CLASS_IN = 0xA1;
constexpr uint8_t CLASS_OUT = 0x21;

// Runs inside libusb's event handling, on whichever thread is handling events. user_data points to
// the local completed in interruptIn(), which therefore must not return before this has run.
void LIBUSB_CALL markCompleted(libusb_transfer* transfer)
{
    *static_cast<int*>(transfer->user_data) = 1;
}

// Covers the final state of an asynchronous transfer; statusOf() does the same for the error codes
// that libusb's functions return.
[[nodiscard]] TransferStatus statusOfTransfer(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return TransferStatus::Ok;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return TransferStatus::Timeout;
    case LIBUSB_TRANSFER_STALL:
        return TransferStatus::Stall;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return TransferStatus::NoDevice;
    case LIBUSB_TRANSFER_OVERFLOW:
        return TransferStatus::Overflow;
    case LIBUSB_TRANSFER_CANCELLED:
        return TransferStatus::Cancelled;
    default:
        return TransferStatus::Error;
    }
}

} // namespace

LibusbTransport::LibusbTransport(libusb_context* context, libusb_device_handle* handle,
                                 const InterfaceEndpoints& endpoints)
    : context_(context), handle_(handle), endpoints_(endpoints)
{
}

LibusbTransport::~LibusbTransport()
{
    // The release needs an open handle, so it comes before the close.
    libusb_release_interface(handle_, endpoints_.interfaceNumber);
    libusb_close(handle_);
}

TransferStatus LibusbTransport::statusOf(int libusbError)
{
    switch (libusbError) {
    case LIBUSB_SUCCESS:
        return TransferStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT:
        return TransferStatus::Timeout;
    case LIBUSB_ERROR_PIPE:
        return TransferStatus::Stall;
    case LIBUSB_ERROR_NO_DEVICE:
        return TransferStatus::NoDevice;
    case LIBUSB_ERROR_OVERFLOW:
        return TransferStatus::Overflow;
    default:
        return TransferStatus::Error;
    }
}

// The byte count is returned along with a failure too, since a transfer that times out may already
// have moved part of the data.
TransferResult LibusbTransport::bulk(uint8_t endpoint, uint8_t* data, std::size_t length, uint32_t timeoutMs)
{
    if (length > INT_MAX)
        return {TransferStatus::Error, 0};
    // Gives a zero-length transfer a valid address even when the caller passes null; no byte of it
    // is read or written.
    static uint8_t nothing = 0;
    int transferred = 0;
    // libusb takes a timeout of 0 for no timeout at all; ours never is.
    int error = libusb_bulk_transfer(handle_, endpoint, length ? data : &nothing, static_cast<int>(length),
                                     &transferred, std::max<uint32_t>(timeoutMs, 1));
    return {statusOf(error), static_cast<std::size_t>(std::max(transferred, 0))};
}

TransferResult LibusbTransport::bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs)
{
    // libusb does not write to what it sends.
    return bulk(endpoints_.bulkOut, const_cast<uint8_t*>(data), length, timeoutMs);
}

TransferResult LibusbTransport::bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs)
{
    return bulk(endpoints_.bulkIn, data, capacity, timeoutMs);
}

TransferResult LibusbTransport::interruptIn(uint8_t* data, std::size_t capacity)
{
    // Address 0 means that the interface has no interrupt pipe.
    if (!endpoints_.interruptIn || capacity > INT_MAX)
        return {TransferStatus::Error, 0};
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer)
        return {TransferStatus::Error, 0};
    int completed = 0;
    libusb_fill_interrupt_transfer(transfer, handle_, endpoints_.interruptIn, data, static_cast<int>(capacity),
                                   markCompleted, &completed, 0);
    {
        // The flag is tested and the transfer submitted and published under one lock. A cancel
        // therefore comes either before, and is seen in the flag, or after, and finds the
        // transfer; it cannot fall in between and leave the wait without an end.
        std::lock_guard<std::mutex> lock(interruptMutex_);
        if (interruptCancelled_) {
            libusb_free_transfer(transfer);
            return {TransferStatus::Cancelled, 0};
        }
        int error = libusb_submit_transfer(transfer);
        if (error != LIBUSB_SUCCESS) {
            libusb_free_transfer(transfer);
            return {statusOf(error), 0};
        }
        interruptTransfer_ = transfer;
    }

    // The transfer waits without a timeout: cancelInterrupt() ends it.
    bool cancelled = false;
    // libusb owns the transfer, the data buffer and completed until the callback has run. Even
    // after an event error the loop goes on: it asks once for cancellation and then waits for the
    // callback, because leaving early would let libusb write to memory that is gone.
    while (!completed) {
        int error = libusb_handle_events_completed(context_, &completed);
        if (error != LIBUSB_SUCCESS && error != LIBUSB_ERROR_INTERRUPTED && !cancelled) {
            libusb_cancel_transfer(transfer);
            cancelled = true;
        }
    }

    // The pointer is cleared under the lock before the transfer is freed, so cancelInterrupt()
    // cannot reach a freed transfer.
    std::lock_guard<std::mutex> lock(interruptMutex_);
    interruptTransfer_ = nullptr;
    TransferResult result{statusOfTransfer(transfer->status),
                          static_cast<std::size_t>(std::max(transfer->actual_length, 0))};
    libusb_free_transfer(transfer);
    return result;
}

// Cancelling is final: the flag is not set back, so later interruptIn() calls return Cancelled at
// once. The cancel request itself only starts the cancellation; the waiting interruptIn() collects
// the result and frees the transfer.
void LibusbTransport::cancelInterrupt()
{
    std::lock_guard<std::mutex> lock(interruptMutex_);
    interruptCancelled_ = true;
    if (interruptTransfer_)
        libusb_cancel_transfer(interruptTransfer_);
}

TransferResult LibusbTransport::control(uint8_t requestType, ClassRequest request, uint8_t* data, std::size_t length,
                                        uint32_t timeoutMs)
{
    // The length field of a control request has 16 bits, so a longer one would be cut by the cast
    // below.
    if (length > UINT16_MAX)
        return {TransferStatus::Error, 0};
    int result =
        libusb_control_transfer(handle_, requestType, static_cast<uint8_t>(request), 0, endpoints_.interfaceNumber,
                                data, static_cast<uint16_t>(length), std::max<uint32_t>(timeoutMs, 1));
    if (result < 0)
        return {statusOf(result), 0};
    // A result of zero or more is the number of bytes moved. It may be less than length and is
    // still Ok, so callers have to check the count.
    return {TransferStatus::Ok, static_cast<std::size_t>(result)};
}

TransferResult LibusbTransport::controlIn(ClassRequest request, uint8_t* data, std::size_t capacity, uint32_t timeoutMs)
{
    return control(CLASS_IN, request, data, capacity, timeoutMs);
}

TransferResult LibusbTransport::controlOut(ClassRequest request, const uint8_t* data, std::size_t length,
                                           uint32_t timeoutMs)
{
    // libusb does not write to what it sends.
    return control(CLASS_OUT, request, const_cast<uint8_t*>(data), length, timeoutMs);
}

TransferStatus LibusbTransport::clearHalt(Pipe pipe)
{
    // A pipe the interface lacks is passed on as address 0.
    return statusOf(libusb_clear_halt(handle_, endpointAddress(pipe)));
}

uint8_t LibusbTransport::endpointAddress(Pipe pipe) const
{
    switch (pipe) {
    case Pipe::BulkIn:
        return endpoints_.bulkIn;
    case Pipe::BulkOut:
        return endpoints_.bulkOut;
    case Pipe::InterruptIn:
        return endpoints_.interruptIn;
    }
    return 0;
}

// 0 tells the caller that the size is unknown or the pipe absent, so callers need a fallback
// before they divide by it.
std::size_t LibusbTransport::packetSize(Pipe pipe) const
{
    switch (pipe) {
    case Pipe::BulkIn:
        return endpoints_.bulkInPacket;
    case Pipe::BulkOut:
        return endpoints_.bulkOutPacket;
    case Pipe::InterruptIn:
        return endpoints_.interruptIn ? endpoints_.interruptPacket : 0;
    }
    return 0;
}

} // namespace ovxusb
