#pragma once

#include <optional>
#include <string>

namespace pixadj::tool {

// Where the running pixadj command finds the module and the driver folders.
// In a build tree (and in the Windows bundle) the module is beside the
// command and the drivers are in drivers/ beside it. Installed, they are
// where the install put them, at paths relative to the command's directory
// that the build worked out from the install directories (bin/pixadj:
// lib/libpixadj.so.1 and lib/pixadj/drivers/).
struct CommandLayout {
    std::string moduleDirectory;  // absolute
    std::string driversDirectory; // absolute; holds sim/ and usb/

    // The module's file name: libpixadj.so.1, pixadj.dll.
    static const char* moduleFile();

    // The layout of the running command; nothing, with the reason on
    // standard error (prefixed by command), when the command cannot tell
    // where it is.
    static std::optional<CommandLayout> find(const char* command);
};

} // namespace pixadj::tool
