#include "platform/Environment.h"

#include <cstdlib>

#include <windows.h>

#include "platform/windows/Utf16.h"

namespace pixadj {

std::string Environment::value(const char* name)
{
    const std::wstring wideName = toUtf16(name);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    if (written == 0 || written >= length)
        return {};
    value.resize(written);
    return toUtf8(value);
}

// Both the C runtime's copy, which getenv reads, and the process's own
// block, which the system and GetEnvironmentVariableW read: _wputenv sets both.
void Environment::set(const char* name, const std::string& value)
{
    std::wstring assignment = toUtf16(name) + L"=" + toUtf16(value);
    _wputenv(assignment.c_str());
}

// "NAME=" with nothing after it removes the setting from both.
void Environment::unset(const char* name)
{
    std::wstring assignment = toUtf16(name) + L"=";
    _wputenv(assignment.c_str());
}

} // namespace pixadj
