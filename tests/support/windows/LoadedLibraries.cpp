/*
 * Asks Windows which modules this process has loaded: whether a given one is among them, the paths
 * of those in a snapshot, and the file name of the module that holds an address.
 */
#include "support/LoadedLibraries.h"

#include <filesystem>

#include <windows.h>

#include <tlhelp32.h>

#include "platform/windows/Utf16.h"

namespace pixadj::test {

bool LoadedLibraries::contains(const std::string& path)
{
    return GetModuleHandleW(toUtf16(path).c_str()) != nullptr;
}

// The modules of the process, from a snapshot of it.
std::vector<std::string> LoadedLibraries::paths()
{
    std::vector<std::string> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    MODULEENTRY32W entry{};
    // Module32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        found.push_back(toUtf8(entry.szExePath));
    CloseHandle(snapshot);
    return found;
}

std::string LoadedLibraries::fileNameOf(const void* address)
{
    HMODULE module = nullptr;
    // The handle is taken without raising the module's reference count, so there is nothing to
    // release afterwards.
    if (!address ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A path that does not fit is cut and reported as length MAX_PATH, so that length counts as
    // failure too.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::filesystem::path(path).filename().string();
}

} // namespace pixadj::test
