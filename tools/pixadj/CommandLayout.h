#pragma once

#include <optional>
#include <string>

namespace pixadj::tool {

// Where the running pixadj command finds the module, the driver folders and
// the examples. In a build tree (and in the Windows bundle) the module is
// beside the command and the drivers are in drivers/ beside it; the
// examples are beside it in the bundle, in examples/ of the source tree
// for a Linux build tree. Installed, they are where the install put them,
// at paths relative to the command's directory that the build worked out
// from the install directories (bin/pixadj: lib/libpixadj.so.1,
// lib/pixadj/drivers/ and share/pixadj/).
struct CommandLayout {
    std::string moduleDirectory;   // absolute
    std::string driversDirectory;  // absolute; holds sim/ and usb/
    std::string examplesDirectory; // absolute; holds STD.DAT; empty when none of those places has it

    // The module's file name: libpixadj.so.1, pixadj.dll.
    static const char* moduleFile();

    // The layout of the running command; nothing, with the reason on
    // standard error (prefixed by command), when the command cannot tell
    // where it is.
    static std::optional<CommandLayout> find(const char* command);
};

} // namespace pixadj::tool
