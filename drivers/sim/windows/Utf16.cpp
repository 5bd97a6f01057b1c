/*
 * Converts each way in two calls, the first measuring the result and the second filling it.
 */
#include "windows/Utf16.h"

#include <windows.h>

namespace ovxsim {

std::wstring toUtf16(const std::string& text)
{
    const int size = static_cast<int>(text.size());
    // The system calls fail on a size of zero, so empty text skips them. A conversion that fails
    // also gives length 0, and so an empty result.
    const int length = size == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(const std::wstring& text)
{
    const int size = static_cast<int>(text.size());
    const int length = size == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace ovxsim
