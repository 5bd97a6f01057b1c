#include "platform/NativeLibrary.h"

#include <cstdlib>
#include <dlfcn.h>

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
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    std::free(real);
    return result;
}

} // namespace

std::string NativeLibrary::fileName(const std::string& name)
{
    return "lib" + name + ".so";
}

std::string NativeLibrary::moduleDirectory()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&NativeLibrary::moduleDirectory), &info) || !info.dli_fname)
        return {};
    return directoryOf(resolved(info.dli_fname));
}

std::string NativeLibrary::pathSetting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string NativeLibrary::resolvedDirectory(const std::string& path)
{
    return resolved(path);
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

} // namespace pixadj
