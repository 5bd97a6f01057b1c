#include "Environment.h"

#include <windows.h>

#include "windows/Utf16.h"

namespace ovxsim {

// Read from the process's own block rather than the C runtime's copy of it,
// which misses what the host sets after the runtime started.
std::string Environment::value(const char* name)
{
    const std::wstring wideName = toUtf16(name);
    std::wstring value;
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // Again while the value grows between the two calls.
    while (size > value.size()) {
        value.assign(size, L'\0');
        size = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
        if (size < value.size()) {
            value.resize(size);
            return toUtf8(value);
        }
    }
    return {};
}

} // namespace ovxsim
