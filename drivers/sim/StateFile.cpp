#include "StateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ovxsim {

namespace {

constexpr char MAGIC[8] = {'O', 'V', 'X', 'S', 'T', 'A', 'T', 'E'};
constexpr uint32_t VERSION = 1;
constexpr size_t HEADER_SIZE = sizeof(MAGIC) + 8;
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

std::string systemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Reads at most limit bytes; a longer file is reported by returning limit + 1 bytes.
[[nodiscard]] bool readWhole(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot open", path);
        return false;
    }
    out.assign(limit + 1, 0);
    size_t have = 0;
    while (have < out.size()) {
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = systemError("cannot read", path);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(have);
    return true;
}

[[nodiscard]] bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<CameraMemory> StateFile::read(const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readWhole(path, FILE_SIZE, bytes, error))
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

    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = systemError("cannot create", temporary);
        return false;
    }
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!written)
        error = systemError("cannot write", temporary);
    if (::close(fd) != 0 && written) {
        error = systemError("cannot write", temporary);
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace ovxsim
