/*
 * Finds the driver directory, from the setting or from the module's own location, and opens
 * libraries there by absolute path. Each step that fails gives an empty string, which openFrom()
 * turns into null, so open() needs no check of its own.
 */
#include "platform/LibraryLoader.h"

#include <cstdlib>
#include <dlfcn.h>

namespace pixadj {

namespace {

std::string directoryOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // Keeps the slash of a file in the root: "/a.so" gives "/", "/lib/a.so" gives "/lib".
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string moduleDirectory()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) || !info.dli_fname)
        return {};
    char* resolved = realpath(info.dli_fname, nullptr);
    if (!resolved)
        return {};
    std::string path(resolved);
    std::free(resolved);
    return directoryOf(path);
}

} // namespace

std::string LibraryLoader::driverDirectory()
{
    if (const char* configured = std::getenv("PIXADJ_DRIVER_DIR"); configured && *configured) {
        char* resolved = realpath(configured, nullptr);
        if (!resolved)
            return {};
        // realpath allocates the buffer, so it is copied and then freed.
        std::string directory(resolved);
        std::free(resolved);
        return directory;
    }
    return moduleDirectory();
}

LibraryLoader::Handle LibraryLoader::open(const std::string& fileName)
{
    return openFrom(driverDirectory(), fileName);
}

LibraryLoader::Handle LibraryLoader::openFrom(const std::string& directory, const std::string& fileName)
{
    if (fileName.empty() || fileName.find('/') != std::string::npos)
        return nullptr;
    if (directory.empty() || directory[0] != '/')
        return nullptr;
    std::string path = directory == "/" ? "/" + fileName : directory + "/" + fileName;
    // RTLD_NOW makes a missing dependency symbol fail here, not at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the global scope.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibraryLoader::symbol(Handle library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

void LibraryLoader::close(Handle library)
{
    if (library)
        dlclose(library);
}

} // namespace pixadj
