/*
 * Answers which shared libraries the process has loaded, by asking the dynamic loader and by
 * reading the process's memory map.
 */
#include "support/LoadedLibraries.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace pixadj::test {

bool LoadedLibraries::contains(const std::string& path)
{
    // RTLD_NOLOAD yields a handle only for a library already loaded, so asking never loads it.
    void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!loaded)
        return false;
    // The successful dlopen added a reference, which has to be given back.
    dlclose(loaded);
    return true;
}

// The files mapped into the process, from /proc/self/maps.
std::vector<std::string> LoadedLibraries::paths()
{
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::string::size_type slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        // One file can be mapped in several segments, hence on several lines; its path is kept
        // once.
        if (std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(path);
    }
    return found;
}

std::string LoadedLibraries::fileNameOf(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).filename().string();
}

} // namespace pixadj::test
