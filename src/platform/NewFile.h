#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pixadj {

// A file made anew beside other people's files (a report directory, the
// folder of a command's --out), so that no file or link already there can
// redirect what is written: it is created only where nothing of its name
// exists, never through a link (O_CREAT | O_EXCL | O_NOFOLLOW; on Windows
// CREATE_NEW, a reparse point neither followed nor kept), written, and then
// renamed onto its name. Paths are UTF-8.
class NewFile {
public:
    // Creates the file at path; created() tells whether it was, error why not.
    NewFile(const std::string& path, std::string& error);
    // A file not yet renamed is closed and removed.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool created() const { return handle_ != NO_HANDLE; }
    // Whether it was not created because something has its name already.
    bool nameTaken() const { return nameTaken_; }

    // Writes all of bytes; false with the reason.
    [[nodiscard]] bool write(std::string_view bytes, std::string& error);

    // Closes the file and renames it onto target, replacing what has that
    // name (a link there is replaced itself, what it points to is left
    // alone); false with the reason, the file removed.
    [[nodiscard]] bool renameOnto(const std::string& target, std::string& error);

private:
    static constexpr intptr_t NO_HANDLE = -1;

    // Closes the handle; false when the system reports the close failed.
    [[nodiscard]] bool close();
    void discard();

    std::string path_;
    intptr_t handle_ = NO_HANDLE; // a descriptor, or a HANDLE on Windows
    bool nameTaken_ = false;
};

} // namespace pixadj
