#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovxsim {

// Builds a PTP dataset: little-endian integers, PTP strings (a u8 count of
// UTF-16 units including the terminator, then the units) and u16 arrays
// (a u32 count, then the elements).
class DatasetWriter {
public:
    DatasetWriter& u8(uint8_t value);
    DatasetWriter& u16(uint16_t value);
    DatasetWriter& u32(uint32_t value);
    DatasetWriter& string(const std::string& ascii);
    DatasetWriter& u16Array(const std::vector<uint16_t>& values);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace ovxsim
