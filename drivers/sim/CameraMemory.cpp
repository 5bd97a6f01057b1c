/*
 * Serves range-checked reads and writes on a fixed set of memory areas that start out zeroed. Both
 * check the area number and the range before copying, so a refused call changes nothing. The area
 * accessors hand out a whole area and throw for an unknown number.
 */
#include "CameraMemory.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ovxsim {

namespace {

size_t indexOf(uint32_t area)
{
    const auto* found = std::find(CameraMemory::AREAS.begin(), CameraMemory::AREAS.end(), area);
    if (found == CameraMemory::AREAS.end())
        throw std::out_of_range("no such camera memory area");
    return static_cast<size_t>(found - CameraMemory::AREAS.begin());
}

} // namespace

CameraMemory::CameraMemory()
{
    for (auto& bytes : areas_)
        bytes.assign(AREA_SIZE, 0);
}

bool CameraMemory::isArea(uint32_t area)
{
    return std::find(AREAS.begin(), AREAS.end(), area) != AREAS.end();
}

bool CameraMemory::fits(uint32_t address, uint32_t length)
{
    // Added in 64 bits: address 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits and pass.
    return uint64_t{address} + length <= AREA_SIZE;
}

bool CameraMemory::read(uint32_t areaNumber, uint32_t address, uint32_t length, uint8_t* out) const
{
    if (!isArea(areaNumber) || !fits(address, length))
        return false;
    // An empty transfer succeeds without touching the pointer, which may then be null.
    if (length > 0)
        std::memcpy(out, area(areaNumber).data() + address, length);
    return true;
}

bool CameraMemory::write(uint32_t areaNumber, uint32_t address, uint32_t length, const uint8_t* in)
{
    if (!isArea(areaNumber) || !fits(address, length))
        return false;
    if (length > 0)
        std::memcpy(area(areaNumber).data() + address, in, length);
    return true;
}

const std::vector<uint8_t>& CameraMemory::area(uint32_t areaNumber) const
{
    return areas_[indexOf(areaNumber)];
}

std::vector<uint8_t>& CameraMemory::area(uint32_t areaNumber)
{
    return areas_[indexOf(areaNumber)];
}

} // namespace ovxsim
