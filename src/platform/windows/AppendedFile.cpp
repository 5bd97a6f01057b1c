#include "platform/AppendedFile.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/Utf16.h"

namespace pixadj {

bool AppendedFile::append(const std::string& path, std::string_view text)
{
    const HANDLE file =
        CreateFileW(toUtf16(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    bool written = GetFileInformationByHandle(file, &information) &&
                   (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    while (written && !text.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), std::size_t{1} << 20));
        DWORD wrote = 0;
        written = WriteFile(file, text.data(), piece, &wrote, nullptr) && wrote > 0;
        text.remove_prefix(written ? wrote : 0);
    }
    return CloseHandle(file) != 0 && written;
}

} // namespace pixadj
