#include "platform/NetworkShare.h"

#include <cwctype>

#include <windows.h>

#include "platform/windows/FullPath.h"
#include "platform/windows/Utf16.h"

namespace pixadj {

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The system takes "UNC" of any case.
bool startsWithUnc(const std::wstring& text)
{
    return text.size() >= 4 && _wcsnicmp(text.c_str(), L"UNC\\", 4) == 0;
}

bool isDrive(const std::wstring& path)
{
    return path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':';
}

} // namespace

bool onNetworkShare(const std::string& path)
{
    std::wstring full = fullPath(toUtf16(path));
    // The file namespace (\\?\) and the device namespace (\\.\) name a
    // share as \\?\UNC\server\share or a drive as \\?\N:\; other devices
    // (\\.\pipe\...) are on this computer.
    if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) {
        full.erase(0, 4);
        if (startsWithUnc(full))
            return true;
    } else if (startsWith(full, L"\\\\")) {
        return true;
    }
    if (!isDrive(full))
        return false;
    const std::wstring root = full.substr(0, 2) + L"\\";
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

} // namespace pixadj
