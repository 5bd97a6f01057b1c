/*
 * Lays out the class requests' data and sends them over the transport's control pipe, each bounded
 * by the same timeout. Replies are checked for length before they are decoded.
 */
#include "ClassRequests.h"

#include <algorithm>
#include <array>

#include "ByteOrder.h"

namespace ovxusb {

namespace {

constexpr std::size_t STATUS_HEADER = 4;

} // namespace

ClassRequests::ClassRequests(UsbTransport& transport, uint32_t timeoutMs) : transport_(transport), timeoutMs_(timeoutMs)
{
}

TransferStatus ClassRequests::cancel(uint32_t transactionId)
{
    std::array<uint8_t, 6> data{};
    writeLe16(data.data(), CANCELLATION_CODE);
    writeLe32(data.data() + 2, transactionId);
    TransferResult result = transport_.controlOut(ClassRequest::Cancel, data.data(), data.size(), timeoutMs_);
    // A request that was only partly sent counts as an error, though the transfer itself reports
    // success.
    if (result.status == TransferStatus::Ok && result.transferred != data.size())
        return TransferStatus::Error;
    return result.status;
}

TransferStatus ClassRequests::reset()
{
    return transport_.controlOut(ClassRequest::DeviceReset, nullptr, 0, timeoutMs_).status;
}

TransferStatus ClassRequests::deviceStatus(DeviceStatus& status)
{
    std::array<uint8_t, STATUS_CAPACITY> data{};
    TransferResult result = transport_.controlIn(ClassRequest::GetDeviceStatus, data.data(), data.size(), timeoutMs_);
    if (result.status != TransferStatus::Ok)
        return result.status;
    // Both the bytes received and the length the reply states must cover the header.
    if (result.transferred < STATUS_HEADER || readLe16(data.data()) < STATUS_HEADER)
        return TransferStatus::Error;
    // The reply's own length bounds its parameters as much as what came.
    const std::size_t length = std::min<std::size_t>(readLe16(data.data()), result.transferred);
    // Replaced only once the reply has passed the checks, so a failure leaves the caller's status
    // alone.
    status = DeviceStatus{};
    status.code = readLe16(data.data() + 2);
    // A length of 12 gives two endpoints, at offsets 4 and 8; a trailing piece under four bytes is
    // ignored.
    for (std::size_t offset = STATUS_HEADER; offset + 4 <= length; offset += 4)
        status.haltedEndpoints.push_back(data[offset]);
    return TransferStatus::Ok;
}

} // namespace ovxusb
