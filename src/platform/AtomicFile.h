#pragma once

#include <string>
#include <string_view>

namespace pixadj {

// A file written whole or not at all, beside other people's files: into
// path + PARTIAL_SUFFIX, made anew (NewFile: never an existing file, never
// through a link), and renamed onto path once it is complete. A reader never
// sees half of it; a link at path is replaced, what it points to is left
// alone. Paths are UTF-8.
class AtomicFile {
public:
    static constexpr const char* PARTIAL_SUFFIX = ".partial";

    // false with the reason (the partial file removed again; one that was
    // there before, a stale one or a link, is left as it was and refuses the
    // write).
    [[nodiscard]] static bool write(const std::string& path, std::string_view bytes, std::string& error);
};

} // namespace pixadj
