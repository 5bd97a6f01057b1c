/*
 * Turns a camera's two flash areas into one fixed-size binary file and back. Writing builds the
 * whole image in memory and hands it to FileSystem to replace the old file; reading loads the file
 * whole and checks header, size and each area entry before it returns a memory. Both directions
 * share the little-endian helpers and the constants below, so a change of layout has to be made in
 * both.
 */
#include "StateFile.h"

#include <cstring>
#include <vector>

#include "FileSystem.h"

namespace ovxsim {

namespace {

constexpr char MAGIC[8] = {'O', 'V', 'X', 'S', 'T', 'A', 'T', 'E'};
constexpr uint32_t VERSION = 1;
constexpr size_t HEADER_SIZE = sizeof(MAGIC) + 8;
// 16 header bytes, then for each area 8 bytes of number and size ahead of its content.
constexpr size_t FILE_SIZE = HEADER_SIZE + CameraMemory::AREAS.size() * (8 + CameraMemory::AREA_SIZE);

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t getU32(const uint8_t* in)
{
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

} // namespace

std::optional<CameraMemory> StateFile::read(const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    // At most one byte beyond FILE_SIZE is needed for the size check below to refuse a longer
    // file.
    if (!FileSystem::readWhole(path, FILE_SIZE, bytes, error))
        return std::nullopt;
    const auto bad = [&](const std::string& what) {
        error = path + ": not a camera state file (" + what + ")";
        return std::nullopt;
    };
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC, sizeof(MAGIC)) != 0)
        return bad("no OVXSTATE header");
    if (getU32(bytes.data() + 8) != VERSION)
        return bad("version " + std::to_string(getU32(bytes.data() + 8)));
    if (getU32(bytes.data() + 12) != CameraMemory::AREAS.size())
        return bad(std::to_string(getU32(bytes.data() + 12)) + " areas");
    // The loop below reads without bounds checks and relies on this exact size. Version and area
    // count are tested first so that they get their own messages.
    if (bytes.size() != FILE_SIZE)
        return bad(std::to_string(bytes.size()) + " bytes");
    CameraMemory memory;
    bool seen[CameraMemory::AREAS.size()] = {};
    size_t at = HEADER_SIZE;
    for (size_t i = 0; i < CameraMemory::AREAS.size(); ++i) {
        const uint32_t area = getU32(bytes.data() + at);
        const uint32_t size = getU32(bytes.data() + at + 4);
        if (!CameraMemory::isArea(area) || size != CameraMemory::AREA_SIZE)
            return bad("area " + std::to_string(area) + " of " + std::to_string(size) + " bytes");
        const size_t index = area == CameraMemory::AREAS[0] ? 0 : 1;
        // With as many entries as areas, refusing a repeated one means both are filled at the end,
        // in whichever order they stand.
        if (seen[index])
            return bad("area " + std::to_string(area) + " twice");
        seen[index] = true;
        // Cannot fail: the area is one of the camera's and the size its whole size.
        (void)memory.write(area, 0, size, bytes.data() + at + 8);
        at += 8 + size;
    }
    return memory;
}

bool StateFile::write(const std::string& path, const CameraMemory& memory, std::string& error)
{
    std::vector<uint8_t> bytes(MAGIC, MAGIC + sizeof(MAGIC));
    putU32(bytes, VERSION);
    putU32(bytes, static_cast<uint32_t>(CameraMemory::AREAS.size()));
    for (uint8_t area : CameraMemory::AREAS) {
        putU32(bytes, area);
        putU32(bytes, CameraMemory::AREA_SIZE);
        const std::vector<uint8_t>& content = memory.area(area);
        bytes.insert(bytes.end(), content.begin(), content.end());
    }
    if (!FileSystem::replace(path, bytes, error))
        return false;
    FileSystem::removeTemporaries(path);
    return true;
}

} // namespace ovxsim
