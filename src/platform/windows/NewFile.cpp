#include "platform/NewFile.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/Utf16.h"

namespace pixadj {

namespace {

HANDLE handleOf(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The reasons in the words the C library gives them on Linux.
std::string failure(const char* what, const std::string& path, DWORD code)
{
    std::string reason;
    switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        reason = "File exists";
        break;
    case ERROR_ACCESS_DENIED:
        reason = "Permission denied";
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        reason = "No such file or directory";
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        reason = "No space left on device";
        break;
    default:
        reason = "Windows error " + std::to_string(code);
        break;
    }
    return std::string(what) + " " + path + ": " + reason;
}

} // namespace

NewFile::NewFile(const std::string& path, std::string& error) : path_(path)
{
    // CREATE_NEW fails on any name that exists, a link or junction among
    // them; a reparse point is opened as itself, never followed.
    const HANDLE file = CreateFileW(toUtf16(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        nameTaken_ = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        error = failure("cannot create", path, code);
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = "cannot create " + path + ": a reparse point is in its place";
        discard();
    }
}

NewFile::~NewFile()
{
    discard();
}

bool NewFile::write(std::string_view bytes, std::string& error)
{
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 20));
        DWORD wrote = 0;
        if (!WriteFile(handleOf(handle_), bytes.data(), piece, &wrote, nullptr) || wrote == 0) {
            error = failure("cannot write", path_, GetLastError());
            return false;
        }
        bytes.remove_prefix(wrote);
    }
    return true;
}

bool NewFile::close()
{
    const HANDLE file = handleOf(handle_);
    handle_ = NO_HANDLE;
    return CloseHandle(file) != 0;
}

bool NewFile::renameOnto(const std::string& target, std::string& error)
{
    const std::wstring wide = toUtf16(path_);
    if (!close()) {
        error = failure("cannot write", path_, GetLastError());
        DeleteFileW(wide.c_str());
        return false;
    }
    if (!MoveFileExW(wide.c_str(), toUtf16(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = failure(("cannot rename " + path_ + " to").c_str(), target, GetLastError());
        DeleteFileW(wide.c_str());
        return false;
    }
    return true;
}

void NewFile::discard()
{
    if (!created())
        return;
    (void)close();
    DeleteFileW(toUtf16(path_).c_str());
}

} // namespace pixadj
