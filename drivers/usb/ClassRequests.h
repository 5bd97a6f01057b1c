#pragma once

#include <cstdint>
#include <vector>

#include "UsbTransport.h"

namespace ovxusb {

// What Get Device Status tells: the device's state as a PTP response code
// (OK, Device_Busy, Transaction_Cancelled, or what ended the last
// transaction) and the addresses of the endpoints it holds halted.
struct DeviceStatus {
    uint16_t code = 0;
    std::vector<uint8_t> haltedEndpoints;
};

// The Still Image class requests with their data layouts. Every value is
// little-endian.
//   Cancel            6 bytes out: u16 cancellation code 0x4001, u32 transaction id
//   Device Reset      no data
//   Get Device Status in: u16 length of the whole reply, u16 response code,
//                     then one u32 per halted endpoint (its address in the low byte)
class ClassRequests {
public:
    static constexpr uint16_t CANCELLATION_CODE = 0x4001;
    // The status and up to four endpoints.
    static constexpr std::size_t STATUS_CAPACITY = 20;

    ClassRequests(UsbTransport& transport, uint32_t timeoutMs);

    [[nodiscard]] TransferStatus cancel(uint32_t transactionId);
    [[nodiscard]] TransferStatus reset();
    // Error when the reply is too short to hold a status.
    [[nodiscard]] TransferStatus deviceStatus(DeviceStatus& status);

private:
    UsbTransport& transport_;
    uint32_t timeoutMs_;
};

} // namespace ovxusb
