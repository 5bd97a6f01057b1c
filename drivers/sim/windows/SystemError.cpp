/*
 * Turns the calling thread's last Win32 error into one line of text.
 */
#include "windows/SystemError.h"

#include <windows.h>

#include "windows/Utf16.h"

namespace ovxsim {

std::string systemError(const std::string& what, const std::string& path)
{
    // Read before anything else, as the calls below may overwrite it.
    const DWORD code = GetLastError();
    wchar_t text[512];
    // No arguments are passed, so placeholders in the system's text must stay unexpanded.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text / sizeof text[0], nullptr);
    // The system's texts end in a full stop and a line end.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L'.' ||
                          text[length - 1] == L' '))
        --length;
    // A code without a text gives its number, such as "error 5".
    const std::string reason = length > 0 ? toUtf8(std::wstring(text, length)) : "error " + std::to_string(code);
    return what + " " + path + ": " + reason;
}

} // namespace ovxsim
