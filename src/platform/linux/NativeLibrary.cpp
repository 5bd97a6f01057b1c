/*
 * Implements library loading with the dl* calls and finds directories through realpath, so
 * symbolic links are followed before a directory is cut from a path. An unresolved path becomes an
 * empty string and stays empty through directoryOf(). symbol() and close() pass the handle on as
 * it is, so callers check for null first.
 */
#include "platform/NativeLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <sys/stat.h>

namespace pixadj {

namespace {

std::string directoryOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string resolved(const std::string& path)
{
    // Freed however the copy ends: making it may throw.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

} // namespace

std::string NativeLibrary::fileName(const std::string& name)
{
    return "lib" + name + ".so";
}

std::string NativeLibrary::moduleDirectory()
{
    Dl_info info{};
    // The function's own address identifies the shared object, or the program, that this code was
    // linked into.
    if (!dladdr(reinterpret_cast<void*>(&NativeLibrary::moduleDirectory), &info) || !info.dli_fname)
        return {};
    return directoryOf(resolved(info.dli_fname));
}

std::string NativeLibrary::programDirectory()
{
    // This link leads to the running executable, whatever path or name it was started by.
    return directoryOf(resolved("/proc/self/exe"));
}

std::string NativeLibrary::resolvedDirectory(const std::string& path)
{
    std::string directory = resolved(path);
    struct stat info {};
    // realpath also accepts plain files, so the type is checked separately.
    if (directory.empty() || stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return directory;
}

bool NativeLibrary::isAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

bool NativeLibrary::isPlainName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos;
}

std::string NativeLibrary::join(const std::string& directory, const std::string& name)
{
    // The root already ends in its separator; without this case "/" and "a" would give "//a".
    return directory == "/" ? "/" + name : directory + "/" + name;
}

NativeLibrary::Handle NativeLibrary::open(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* NativeLibrary::symbol(Handle library, const char* name)
{
    return dlsym(library, name);
}

void NativeLibrary::close(Handle library)
{
    dlclose(library);
}

std::string NativeLibrary::lastError()
{
    // dlerror clears the message as it returns it, so a second call in a row gives an empty text.
    const char* error = dlerror();
    return error ? error : "";
}

} // namespace pixadj
