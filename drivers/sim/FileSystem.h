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
    // and moves it over path, so that a reader never sees half a file.
    [[nodiscard]] static bool replace(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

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

    static unsigned long processId();
};

} // namespace ovxsim
