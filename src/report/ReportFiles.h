#pragma once

#include <string>
#include <string_view>

namespace pixadj {

// The files of a report directory, written so that a reader never sees half
// of one: each goes to a partial file beside its name first and is renamed
// into place once it is complete. Paths are UTF-8.
class ReportFiles {
public:
    // The directory's own record of reports that could not be written.
    static constexpr const char* ERROR_FILE = "report-errors.log";

    // Makes the directory when it is missing; false with the reason.
    [[nodiscard]] static bool makeDirectory(const std::string& directory, std::string& error);

    // A name in directory for stem + extension that no file has yet: the stem
    // itself, else stem-2, stem-3, ...
    static std::string freeName(const std::string& directory, const std::string& stem, const std::string& extension);

    // Writes bytes to path atomically; false with the reason (the partial
    // file removed again).
    [[nodiscard]] static bool writeAtomically(const std::string& path, std::string_view bytes, std::string& error);

    // Appends one line to the directory's error file, as far as it can.
    static void noteFailure(const std::string& directory, const std::string& line);
};

} // namespace pixadj
