#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovxusb::test {

// A PTP dataset built field by field, little-endian: integers, strings (a
// count of UTF-16 units with the terminator, then the units) and arrays (a
// u32 count, then the elements).
class PtpDataset {
public:
    PtpDataset& u16(uint16_t value);
    PtpDataset& u32(uint32_t value);
    PtpDataset& u64(uint64_t value);
    PtpDataset& string(const std::u16string& text);
    PtpDataset& array16(const std::vector<uint16_t>& values);
    PtpDataset& array32(const std::vector<uint32_t>& values);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace ovxusb::test
