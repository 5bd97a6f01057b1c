#pragma once

#include <string>

namespace pixadj {

// What loading a library needs of the operating system, one implementation
// per system (platform/<os>/NativeLibrary.cpp). Paths are UTF-8.
class NativeLibrary {
public:
    using Handle = void*;

    // The file name a library of this name has: libNAME.so, NAME.dll.
    static std::string fileName(const std::string& name);

    // The absolute directory of the module that holds this code (the
    // module, or the program it is linked into); empty when unknown.
    static std::string moduleDirectory();

    // The absolute directory of the running program's executable; empty
    // when unknown.
    static std::string programDirectory();

    // The absolute, resolved form of an existing directory; empty when it
    // does not exist.
    static std::string resolvedDirectory(const std::string& path);

    static bool isAbsolute(const std::string& path);

    // A name without any directory part (no separator, no drive).
    static bool isPlainName(const std::string& name);

    // directory and name joined by the system's separator.
    static std::string join(const std::string& directory, const std::string& name);

    // Opens the library at an absolute path; null on failure.
    static Handle open(const std::string& path);
    static void* symbol(Handle library, const char* name);
    static void close(Handle library);

    // Why the last open or symbol look-up of this thread failed.
    static std::string lastError();
};

} // namespace pixadj
