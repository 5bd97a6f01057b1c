#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixadj::tool {

// At most maxBytes bytes from the start of the file at path; nullopt when it
// cannot be opened or reading it fails.
std::optional<std::vector<uint8_t>> readFileBytes(const char* path, std::size_t maxBytes);

} // namespace pixadj::tool
