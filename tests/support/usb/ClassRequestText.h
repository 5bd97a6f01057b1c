#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovxusb::test {

// The entries of EmulatedPtpDevice::controlLog() for the requests that the
// USB Still Image class defines, built from its layouts: the 8 setup bytes,
// then the data out, or after "->" the device's reply. Every value is
// little-endian.

// Cancel: host to device, class, interface; wLength 6; code 0x4001, transaction id.
std::string cancelRequest(uint32_t transactionId);
// Get Device Status with room for 20 bytes: its length, the code, the endpoints.
std::string statusRequest(uint16_t code, const std::vector<uint8_t>& haltedEndpoints = {});
// Device Reset: no data.
std::string resetRequest();
// A CLEAR_FEATURE(ENDPOINT_HALT) of the endpoint.
std::string clearHalt(uint8_t endpoint);

// Hex digits of bytes, two to a byte, separated by blanks.
std::string hexBytes(const std::vector<uint8_t>& bytes);

} // namespace ovxusb::test
