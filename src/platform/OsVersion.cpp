/*
 * Parses strictly from left to right, with one cursor that must land exactly on the end of the
 * text.
 */
#include "platform/OsVersion.h"

#include <charconv>

namespace pixadj {

std::optional<OsVersion> OsVersion::parse(const std::string& text)
{
    uint32_t fields[3] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (at == end || *at++ != '.'))
            return std::nullopt;
        // Digits only: from_chars would take a minus sign.
        if (at == end || *at < '0' || *at > '9')
            return std::nullopt;
        // Stops at the first non-digit, so "2.5.1" leaves the cursor on a dot twice; 4294967296
        // exceeds 32 bits and is an error.
        const auto [stop, error] = std::from_chars(at, end, fields[i]);
        if (error != std::errc())
            return std::nullopt;
        at = stop;
    }
    if (at != end)
        return std::nullopt;
    return OsVersion{fields[0], fields[1], fields[2]};
}

} // namespace pixadj
