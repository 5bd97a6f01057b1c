#pragma once

#include <string>
#include <vector>

namespace pixadj::test {

// Which libraries this process has loaded, as the system's loader knows them
// (support/<os>/LoadedLibraries.cpp).
class LoadedLibraries {
public:
    // Whether the library at that path is loaded now.
    static bool contains(const std::string& path);

    // The path of every library loaded now.
    static std::vector<std::string> paths();

    // The file name (no directory) of the library or program that holds the
    // address; empty when none does.
    static std::string fileNameOf(const void* address);
};

} // namespace pixadj::test
