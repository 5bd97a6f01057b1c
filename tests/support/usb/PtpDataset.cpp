/*
 * Appends fields to a growing byte vector, the wider integers built from the narrower ones, low
 * half first, and returns the object so that calls chain.
 */
#include "support/usb/PtpDataset.h"

namespace ovxusb::test {

PtpDataset& PtpDataset::u16(uint16_t value)
{
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

PtpDataset& PtpDataset::u32(uint32_t value)
{
    return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16));
}

PtpDataset& PtpDataset::u64(uint64_t value)
{
    return u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32));
}

PtpDataset& PtpDataset::string(const std::u16string& text)
{
    // An empty text is the single byte 0, with no terminator after it.
    if (text.empty()) {
        bytes_.push_back(0);
        return *this;
    }
    // The count includes the terminator: "ab" gives 03 61 00 62 00 00 00. It is one byte, so 254
    // units is the longest text it can tell.
    bytes_.push_back(static_cast<uint8_t>(text.size() + 1));
    for (char16_t unit : text)
        u16(unit);
    return u16(0);
}

PtpDataset& PtpDataset::array16(const std::vector<uint16_t>& values)
{
    u32(static_cast<uint32_t>(values.size()));
    for (uint16_t value : values)
        u16(value);
    return *this;
}

PtpDataset& PtpDataset::array32(const std::vector<uint32_t>& values)
{
    u32(static_cast<uint32_t>(values.size()));
    for (uint32_t value : values)
        u32(value);
    return *this;
}

} // namespace ovxusb::test
