/*
 * Appends values to one growing byte vector, in the order of the calls. Wider values and sequences
 * are built from u16 and u8, so the byte order is settled in u16 alone, and each call returns the
 * writer for chaining.
 */
#include "DatasetWriter.h"

#include <algorithm>

namespace ovxsim {

DatasetWriter& DatasetWriter::u8(uint8_t value)
{
    bytes_.push_back(value);
    return *this;
}

DatasetWriter& DatasetWriter::u16(uint16_t value)
{
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

DatasetWriter& DatasetWriter::u32(uint32_t value)
{
    u16(static_cast<uint16_t>(value));
    return u16(static_cast<uint16_t>(value >> 16));
}

DatasetWriter& DatasetWriter::string(const std::string& ascii)
{
    // An empty string is the single byte 0; otherwise at most 254 characters
    // and the terminator.
    if (ascii.empty())
        return u8(0);
    const size_t length = std::min<size_t>(ascii.size(), 254);
    // "AB" becomes 3, then A, B and 0 as two-byte units. With 254 characters the count is 255, the
    // most a byte holds.
    u8(static_cast<uint8_t>(length + 1));
    for (size_t i = 0; i < length; ++i)
        u16(static_cast<uint8_t>(ascii[i]));
    return u16(0);
}

DatasetWriter& DatasetWriter::u16Array(const std::vector<uint16_t>& values)
{
    u32(static_cast<uint32_t>(values.size()));
    for (uint16_t value : values)
        u16(value);
    return *this;
}

} // namespace ovxsim
