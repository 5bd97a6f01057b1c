#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pixadj {

// The files the host expects in its current working directory: "STD.DAT",
// read whole, and the detection logs "Defect.txt" and "Defect2.txt", deleted
// at the start of detection.
class WorkingFiles {
public:
    // Up to maxBytes + 1 bytes of the named file, so that a caller can tell a
    // file longer than maxBytes; nullopt when it cannot be opened.
    [[nodiscard]] static std::optional<std::string> read(const std::string& name, std::size_t maxBytes);

    // Deletes the named file if it exists; the outcome does not matter.
    static void remove(const std::string& name);
};

} // namespace pixadj
