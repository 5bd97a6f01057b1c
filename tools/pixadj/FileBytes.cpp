#include "FileBytes.h"

#include <filesystem>
#include <fstream>

#include "platform/AtomicFile.h"

namespace pixadj::tool {

std::optional<std::vector<uint8_t>> readFileBytes(const char* path, std::size_t maxBytes)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes(maxBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeFileBytes(const std::string& path, std::string_view bytes, std::string& error)
{
    return AtomicFile::write(path, bytes, error);
}

bool writeFileBytes(const std::string& path, std::string_view bytes)
{
    std::string error;
    return writeFileBytes(path, bytes, error);
}

} // namespace pixadj::tool
