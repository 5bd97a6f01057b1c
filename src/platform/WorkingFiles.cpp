/*
 * Reads and deletes files by the name as given, a relative one being taken from the current
 * directory.
 */
#include "platform/WorkingFiles.h"

#include <cstdio>
#include <fstream>

namespace pixadj {

std::optional<std::string> WorkingFiles::read(const std::string& name, std::size_t maxBytes)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(maxBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // With maxBytes 4, a 9-byte file gives 5 bytes and a 3-byte file 3.
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

void WorkingFiles::remove(const std::string& name)
{
    std::remove(name.c_str());
}

} // namespace pixadj
