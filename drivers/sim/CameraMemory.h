#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ovxsim {

// The camera's memory areas that the vendor memory operations reach: area 3
// (the defect table) and area 5 (the RAM configuration), 64 KiB each. Every
// access is checked against its area's bounds.
class CameraMemory {
public:
    static constexpr uint32_t AREA_SIZE = 65536;
    static constexpr std::array<uint8_t, 2> AREAS{3, 5};

    CameraMemory();

    static bool isArea(uint32_t area);

    // True when [address, address + length) lies within the area.
    static bool fits(uint32_t address, uint32_t length);

    // Copy out of / into an area; false (and nothing moved) when the area is
    // unknown or the range leaves it.
    [[nodiscard]] bool read(uint32_t area, uint32_t address, uint32_t length, uint8_t* out) const;
    [[nodiscard]] bool write(uint32_t area, uint32_t address, uint32_t length, const uint8_t* in);

    // The whole area; the area must be one of AREAS.
    const std::vector<uint8_t>& area(uint32_t area) const;
    std::vector<uint8_t>& area(uint32_t area);

private:
    std::array<std::vector<uint8_t>, AREAS.size()> areas_;
};

} // namespace ovxsim
