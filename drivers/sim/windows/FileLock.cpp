#include "FileLock.h"

#include <windows.h>

#include "windows/SystemError.h"
#include "windows/Utf16.h"

namespace ovxsim {

// The file opened with no sharing at all: no other handle can be opened on
// it, in this process or another, until this one closes, which the system
// does when the holder dies.
class FileLock::Native {
public:
    HANDLE file = INVALID_HANDLE_VALUE;
};

FileLock::FileLock() : native_(std::make_unique<Native>())
{
}

FileLock::~FileLock()
{
    release();
}

FileLock::Outcome FileLock::take(const std::string& path, std::string& error)
{
    release();
    const HANDLE file = CreateFileW(toUtf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            return Outcome::held;
        error = systemError("cannot open", path);
        return Outcome::failed;
    }
    native_->file = file;
    return Outcome::taken;
}

void FileLock::release()
{
    if (native_->file != INVALID_HANDLE_VALUE) {
        CloseHandle(native_->file);
        native_->file = INVALID_HANDLE_VALUE;
    }
}

} // namespace ovxsim
