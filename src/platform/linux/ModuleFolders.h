#pragma once

#include <string>

namespace pixadj {

// Where what belongs to the module is kept on Linux, seen from the module's
// own directory. Installed, the module is ${libdir}/libpixadj.so.1 and its
// folders are in ${libdir}/pixadj/: drivers/sim, drivers/usb and plugins. In
// a build tree the drivers/ and plugins/ folders are beside the module (and
// pixadj there is the command, a file).
class ModuleFolders {
public:
    // <moduleDirectory>/pixadj when that is a directory, else moduleDirectory
    // itself; empty for an empty moduleDirectory.
    static std::string rootFor(const std::string& moduleDirectory);

    // rootFor() the directory of the module that holds this code.
    static std::string root();

    // <root>/drivers/<kind>: "usb", "sim"; empty when the root is unknown.
    static std::string drivers(const std::string& kind);

    // <root>/plugins, where the Qt view is; empty when the root is unknown.
    static std::string plugins();
};

} // namespace pixadj
