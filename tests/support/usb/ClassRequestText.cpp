/*
 * Spells out class requests as hex text, to be compared with the device's log. The functions build
 * the setup bytes, and the data or reply if there is one, as byte vectors through the append
 * helpers and then turn them into text.
 */
#include "support/usb/ClassRequestText.h"

namespace ovxusb::test {

namespace {

void append16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    append16(bytes, static_cast<uint16_t>(value));
    append16(bytes, static_cast<uint16_t>(value >> 16));
}

// bmRequestType, bRequest, wValue 0, wIndex 0 (the interface), wLength.
std::vector<uint8_t> setup(uint8_t requestType, uint8_t request, uint16_t length)
{
    std::vector<uint8_t> bytes = {requestType, request, 0, 0, 0, 0};
    append16(bytes, length);
    return bytes;
}

} // namespace

std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Transaction 5 gives "21 64 00 00 00 00 06 00 01 40 05 00 00 00".
std::string cancelRequest(uint32_t transactionId)
{
    std::vector<uint8_t> data;
    append16(data, 0x4001);
    append32(data, transactionId);
    return hexBytes(setup(0x21, 0x64, 6)) + " " + hexBytes(data);
}

std::string statusRequest(uint16_t code, const std::vector<uint8_t>& haltedEndpoints)
{
    std::vector<uint8_t> reply;
    // The length counts itself and the code, 2 bytes each, plus 4 per endpoint: one halted
    // endpoint gives 8.
    append16(reply, static_cast<uint16_t>(4 + 4 * haltedEndpoints.size()));
    append16(reply, code);
    for (uint8_t endpoint : haltedEndpoints)
        append32(reply, endpoint);
    return hexBytes(setup(0xA1, 0x67, 20)) + " -> " + hexBytes(reply);
}

std::string resetRequest()
{
    return hexBytes(setup(0x21, 0x66, 0));
}

std::string clearHalt(uint8_t endpoint)
{
    return "clear halt " + hexBytes({endpoint});
}

} // namespace ovxusb::test
