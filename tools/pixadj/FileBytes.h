#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixadj::tool {

// At most maxBytes bytes from the start of the file at path; nullopt when it
// cannot be opened or reading it fails.
std::optional<std::vector<uint8_t>> readFileBytes(const char* path, std::size_t maxBytes);

// Replaces the file at path by bytes, through AtomicFile: written into a
// partial file of its own beside it, made anew (never an existing file,
// never through a link), then renamed onto path, so that a link at path is
// replaced and what it points to left alone. false with the reason when it
// cannot be written whole.
[[nodiscard]] bool writeFileBytes(const std::string& path, std::string_view bytes, std::string& error);
// How it writes, in the words of the commands' help: "FILE " and this.
inline constexpr const char* WRITTEN_WHOLE =
    "is written to a partial file of its own beside it (its name, .partial- and random letters and digits), "
    "made anew (never an existing file, never through a link), and renamed onto it once it is whole";
[[nodiscard]] bool writeFileBytes(const std::string& path, std::string_view bytes);

} // namespace pixadj::tool
