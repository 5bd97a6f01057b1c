#pragma once

#include <string>

namespace pixadj {

// The files of a report directory, a directory others may write too: each
// report file is written through AtomicFile (a partial file made anew beside
// its name, never through a link, renamed into place once it is complete),
// the error file appended to through AppendedFile. Paths are UTF-8.
class ReportFiles {
public:
    // The directory's own record of reports that could not be written.
    static constexpr const char* ERROR_FILE = "report-errors.log";

    // Makes the directory when it is missing; false with the reason.
    [[nodiscard]] static bool makeDirectory(const std::string& directory, std::string& error);

    // A name in directory for stem + extension that nothing has yet (a link
    // counts, whether or not it leads anywhere): the stem itself, else
    // stem-2, stem-3, ...
    static std::string freeName(const std::string& directory, const std::string& stem, const std::string& extension);

    // Appends one line to the directory's error file, as far as it can.
    static void noteFailure(const std::string& directory, const std::string& line);
};

} // namespace pixadj
