#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pixadj {

// A file written whole or not at all, beside other people's files: into a
// partial file of a name of its own beside it, made anew (NewFile: never an
// existing file, never through a link), and renamed onto path once it is
// complete. A reader never sees half of it; a link at path is replaced, what
// it points to is left alone. Paths are UTF-8.
//
// The partial file's name is path, PARTIAL_SUFFIX and RANDOM_LETTERS random
// letters and digits (as mkstemp makes its names): a name that is taken,
// whatever is there (a partial file a killed writer left, a file or link
// someone planted), is left as it is, and another name is tried, up to
// TRIES names. So two writers never share a partial file, and what a writer
// that was killed left never blocks the next one.
class AtomicFile {
public:
    static constexpr const char* PARTIAL_SUFFIX = ".partial-";
    static constexpr std::size_t RANDOM_LETTERS = 8;
    static constexpr int TRIES = 100;

    // false with the reason (the partial file removed again).
    [[nodiscard]] static bool write(const std::string& path, std::string_view bytes, std::string& error);

    // What gives the random part of each name tried: RANDOM_LETTERS of
    // [0-9a-z] from the system's randomness, unless a test installs its own
    // (borrowed; null restores the system's).
    using Letters = std::function<std::string()>;
    static void setLetters(const Letters* letters);
};

} // namespace pixadj
