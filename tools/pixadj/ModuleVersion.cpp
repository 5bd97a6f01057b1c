#include "ModuleVersion.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ModuleIdent.h"

namespace pixadj::tool {

namespace {

// A version is short: "1.0.0", "12.3.45".
constexpr std::string::size_type VERSION_MAX_CHARS = 32;

} // namespace

std::optional<std::string> moduleVersion(const std::string& path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The first mention of the prefix that a version follows.
    for (std::string::size_type found = bytes.find(MODULE_IDENT_PREFIX); found != std::string::npos;
         found = bytes.find(MODULE_IDENT_PREFIX, found + 1)) {
        const std::string::size_type start = found + MODULE_IDENT_PREFIX.size();
        const std::string::size_type end = bytes.find('\0', start);
        if (end != std::string::npos && end > start && end - start <= VERSION_MAX_CHARS)
            return bytes.substr(start, end - start);
    }
    return std::nullopt;
}

} // namespace pixadj::tool
