#include "platform/NativeLibrary.h"

#include <windows.h>

#include "platform/windows/FullPath.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Utf16.h"

namespace pixadj {

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The module that holds this code: the DLL when the module is one, the
// program when it is linked into one.
HMODULE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// The directory part of a module's file name.
std::string directoryOfModule(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring::size_type end = path.size();
    while (end > 0 && !isSeparator(path[end - 1]))
        --end;
    if (end == 0)
        return {};
    // Keep the separator of a drive's root ("C:\").
    if (end > 1 && path[end - 2] != L':')
        --end;
    return toUtf8(path.substr(0, end));
}

} // namespace

std::string NativeLibrary::fileName(const std::string& name)
{
    return name + ".dll";
}

std::string NativeLibrary::moduleDirectory()
{
    HMODULE module = thisModule();
    return module ? directoryOfModule(module) : std::string();
}

std::string NativeLibrary::programDirectory()
{
    return directoryOfModule(nullptr);
}

std::string NativeLibrary::resolvedDirectory(const std::string& path)
{
    const std::wstring full = fullPath(toUtf16(path));
    if (full.empty())
        return {};
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    std::wstring directory = full;
    // No trailing separator, but for a drive's root.
    while (directory.size() > 3 && isSeparator(directory.back()))
        directory.pop_back();
    return toUtf8(directory);
}

// "C:\..." or a UNC path "\\server\share\..."; never relative to the current
// directory or drive.
bool NativeLibrary::isAbsolute(const std::string& path)
{
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
}

bool NativeLibrary::isPlainName(const std::string& name)
{
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos;
}

std::string NativeLibrary::join(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
        return directory + name;
    return directory + "\\" + name;
}

// By absolute path only; the library's own dependencies are looked for in
// its directory first, as for a program started from there.
NativeLibrary::Handle NativeLibrary::open(const std::string& path)
{
    // No "cannot find the library" box from the system: a missing driver is
    // the run's result 100.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(toUtf16(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    return reinterpret_cast<Handle>(library);
}

void* NativeLibrary::symbol(Handle library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void NativeLibrary::close(Handle library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

std::string NativeLibrary::lastError()
{
    return systemErrorText(GetLastError());
}

} // namespace pixadj
