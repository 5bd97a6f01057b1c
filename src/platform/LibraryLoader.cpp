/*
 * Turns a plain library name into a handle: the directory is settled first, then both parts are
 * checked, joined and handed to NativeLibrary. A refused name and a failed load both come back as
 * null, which symbol() and close() accept.
 */
#include "platform/LibraryLoader.h"

#include "platform/DefaultDriverDirectory.h"
#include "platform/Environment.h"
#include "platform/NativeLibrary.h"

namespace pixadj {

std::string LibraryLoader::fileName(const std::string& name)
{
    return NativeLibrary::fileName(name);
}

std::string LibraryLoader::driverDirectory()
{
    const std::string configured = Environment::value("PIXADJ_DRIVER_DIR");
    // A configured directory that does not resolve gives an empty string, which openFrom()
    // refuses; the default is not tried instead.
    if (!configured.empty())
        return NativeLibrary::resolvedDirectory(configured);
    return defaultDriverDirectory();
}

LibraryLoader::Handle LibraryLoader::open(const std::string& fileName)
{
    return openFrom(driverDirectory(), fileName);
}

LibraryLoader::Handle LibraryLoader::openFrom(const std::string& directory, const std::string& fileName)
{
    if (!NativeLibrary::isPlainName(fileName) || !NativeLibrary::isAbsolute(directory))
        return nullptr;
    return NativeLibrary::open(NativeLibrary::join(directory, fileName));
}

void* LibraryLoader::symbol(Handle library, const char* name)
{
    return library ? NativeLibrary::symbol(library, name) : nullptr;
}

void LibraryLoader::close(Handle library)
{
    if (library)
        NativeLibrary::close(library);
}

} // namespace pixadj
