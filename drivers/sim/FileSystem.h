#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ovxsim {

// The few file operations the simulated camera makes, the same on every
// system. Paths are UTF-8. Where a call fills error, the text names the step
// and the file ("cannot open state.bin: ...").
class FileSystem {
public:
    enum class NewFile {
        saved,
        taken,
        failed
    };

    // Whether anything is at path; false too when it cannot be looked up.
    [[nodiscard]] static bool exists(const std::string& path);

    // Reads at most limit bytes; a longer file is reported by returning
    // limit + 1 bytes.
    [[nodiscard]] static bool readWhole(const std::string& path, std::size_t limit, std::vector<uint8_t>& out,
                                        std::string& error);

    // Writes bytes to a temporary file beside path, flushes it to the disk
    // and moves it over path, so that a reader never sees half a file. Where
    // path is a symbolic link, the file it points to is replaced, beside
    // itself, and the link stays.
    [[nodiscard]] static bool replace(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

    // Removes the temporary files that replace() of any process left beside
    // path (its writer died before the move), for a caller that knows no
    // other writer of path is at work. Nothing is reported.
    static void removeTemporaries(const std::string& path);

    // The file path names once the symbolic links of its last part are
    // followed (that file need not exist yet); path itself when it is no
    // link. Windows: path as given, the driver follows no links there.
    [[nodiscard]] static std::string linkTarget(const std::string& path);

    // Appends text to the file at path (made if missing) in one write to a
    // file opened for appending, so that the texts of concurrent writers
    // never interleave. Nothing is reported: a lost line is no failure.
    static void append(const std::string& path, const std::string& text);

    // Makes the directory unless it is there.
    [[nodiscard]] static bool makeDirectory(const std::string& path, std::string& error);

    // Saves bytes as a new file at path: taken (nothing written) when
    // anything is already there, a link included.
    [[nodiscard]] static NewFile saveNew(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

private:
    // The name replace() writes first: beside path, of this process only.
    static std::string temporaryFor(const std::string& path) { return path + ".tmp." + std::to_string(processId()); }
    // Whether name is that of a temporary file of replace() for a file named
    // base, of any process.
    static bool isTemporaryOf(const std::string& name, const std::string& base)
    {
        const std::string prefix = base + ".tmp.";
        return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
               name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
    }

    static unsigned long processId();
};

} // namespace ovxsim
