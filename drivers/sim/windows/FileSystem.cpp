/*
 * Does the driver's file work through Win32 calls, turning UTF-8 paths to UTF-16 at each one.
 * FileHandle closes handles on every early return, and error texts are built right at the failure,
 * while the thread's last error still belongs to it. New content for an existing file goes to a
 * temporary name first, is flushed and closed, and only then moved over the target.
 */
#include "FileSystem.h"

#include <windows.h>

#include <algorithm>

#include "windows/SystemError.h"
#include "windows/Utf16.h"

namespace ovxsim {

namespace {

// Closes a file handle when it leaves its scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle()
    {
        if (open())
            CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    [[nodiscard]] bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE get() const { return handle_; }

    // Closes now; false when the system reports the close failed.
    [[nodiscard]] bool close()
    {
        // The handle is forgotten even when the close fails, so the destructor does not close it
        // again. Call this only while the handle is open.
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Readers and appenders let others read, write and replace the file meanwhile.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition)
{
    return CreateFileW(toUtf16(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

[[nodiscard]] bool writeAll(HANDLE file, std::span<const uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so large content goes in pieces of at most 1 MiB: 2.5
        // MiB takes two full pieces and one of 524288 bytes.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD wrote = 0;
        // A write that succeeds with no bytes counts as failed, or the loop would never end.
        if (!WriteFile(file, bytes.data() + done, piece, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

bool FileSystem::exists(const std::string& path)
{
    // Directories count as existing too; a path whose attributes cannot be read counts as absent.
    return GetFileAttributesW(toUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FileSystem::readWhole(const std::string& path, std::size_t limit, std::vector<uint8_t>& out, std::string& error)
{
    FileHandle file(openFile(path, GENERIC_READ, SHARE_ALL, OPEN_EXISTING));
    if (!file.open()) {
        error = systemError("cannot open", path);
        return false;
    }
    // Cleared only after the open, so a file that cannot be opened leaves out as it was, while a
    // failed read leaves what came before it.
    out.clear();
    uint8_t chunk[65536];
    while (out.size() <= limit) {
        DWORD got = 0;
        // Reads up to one byte past the limit, so the caller can tell a file that is too long from
        // one that just fits. With a limit of 10, a file of 50 bytes gives 11 bytes and true.
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof chunk, limit + 1 - out.size()));
        if (!ReadFile(file.get(), chunk, wanted, &got, nullptr)) {
            error = systemError("cannot read", path);
            return false;
        }
        if (got == 0)
            break;
        out.insert(out.end(), chunk, chunk + got);
    }
    return true;
}

bool FileSystem::replace(const std::string& path, std::span<const uint8_t> bytes, std::string& error)
{
    const std::string temporary = temporaryFor(path);
    FileHandle file(openFile(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!file.open()) {
        error = systemError("cannot create", temporary);
        return false;
    }
    // Flushed before the move, so that the target's name does not come to stand for content not
    // yet on the disk.
    bool written = writeAll(file.get(), bytes) && FlushFileBuffers(file.get());
    if (!written)
        error = systemError("cannot write", temporary);
    // The close runs whether or not the write worked, because the file is shared with nobody and
    // could be neither moved nor deleted while open. Its error is reported only when no earlier
    // one was.
    if (!file.close() && written) {
        error = systemError("cannot write", temporary);
        written = false;
    }
    const std::wstring wideTemporary = toUtf16(temporary);
    if (!written) {
        DeleteFileW(wideTemporary.c_str());
        return false;
    }
    if (!MoveFileExW(wideTemporary.c_str(), toUtf16(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = systemError("cannot replace", path);
        DeleteFileW(wideTemporary.c_str());
        return false;
    }
    return true;
}

void FileSystem::removeTemporaries(const std::string& path)
{
    // For "C:\a\b.bin" the directory is "C:\a\" with its separator kept, and the base "b.bin".
    const std::string::size_type separator = path.find_last_of("\\/:");
    const std::string directory = separator == std::string::npos ? "" : path.substr(0, separator + 1);
    const std::string base = separator == std::string::npos ? path : path.substr(separator + 1);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(toUtf16(directory + base + ".tmp.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = toUtf8(found.cFileName);
        // The search pattern is only a first sieve; isTemporaryOf decides. Found names come
        // without their directory, so it is put back in front.
        if (isTemporaryOf(name, base))
            DeleteFileW(toUtf16(directory + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::string FileSystem::linkTarget(const std::string& path)
{
    return path;
}

void FileSystem::append(const std::string& path, const std::string& text)
{
    // Append access alone: every write lands at the end of the file as it is then.
    FileHandle file(openFile(path, FILE_APPEND_DATA, SHARE_ALL, OPEN_ALWAYS));
    // A failure to open or write is not reported; the text is then lost.
    if (!file.open())
        return;
    DWORD wrote = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

bool FileSystem::makeDirectory(const std::string& path, std::string& error)
{
    // Makes only the last part of the path; its parent must exist.
    if (!CreateDirectoryW(toUtf16(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = systemError("cannot make", path);
        return false;
    }
    return true;
}

FileSystem::NewFile FileSystem::saveNew(const std::string& path, std::span<const uint8_t> bytes, std::string& error)
{
    // CREATE_NEW fails on any name already there, a link included.
    FileHandle file(openFile(path, GENERIC_WRITE, 0, CREATE_NEW));
    // A name already in use is an answer of its own and leaves error untouched.
    if (!file.open() && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
        return NewFile::taken;
    if (!file.open() || !writeAll(file.get(), bytes)) {
        error = systemError("cannot save", path);
        return NewFile::failed;
    }
    return NewFile::saved;
}

unsigned long FileSystem::processId()
{
    return GetCurrentProcessId();
}

} // namespace ovxsim
