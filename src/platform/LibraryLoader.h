#pragma once

#include <string>

namespace pixadj {

// Run-time loading of the driver library. Libraries are opened by absolute
// path only, from PIXADJ_DRIVER_DIR or else from a directory found from the
// module's own location (defaultDriverDirectory()); never from the current
// directory or through the search path.
class LibraryLoader {
public:
    using Handle = void*;

    // The file name of the library of that name on this system:
    // libOvxPTP.so on Linux, OvxPTP.dll on Windows.
    static std::string fileName(const std::string& name);

    // The directory drivers are loaded from (absolute, no trailing slash), or
    // empty when none can be determined.
    static std::string driverDirectory();

    // Opens file name (no directory part) from driverDirectory(); null on
    // failure, or when the name would leave that directory.
    static Handle open(const std::string& fileName);

    // Opens file name (no directory part) from an absolute directory; null
    // on failure, for a relative directory, or when the name would leave it.
    static Handle openFrom(const std::string& directory, const std::string& fileName);

    // The address of an exported symbol, or null.
    static void* symbol(Handle library, const char* name);

    static void close(Handle library);
};

} // namespace pixadj
