/*
 * Reads, replaces and creates whole files with POSIX calls and reports failures as text built from
 * errno. Replacement goes through a temporary file: symbolic links are resolved, the bytes
 * written, flushed and closed, and the result renamed over the target. removeTemporaries resolves
 * links the same way, so that it searches the directory of the real file and not that of the link.
 */
#include "FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovxsim {

namespace {

// Reads errno, so it has to run before a close or unlink that could overwrite it.
std::string systemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes all of bytes, again where a signal interrupted the write.
[[nodiscard]] bool writeAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the bytes: if 4096 of 10000 go first, the next pass starts
        // at offset 4096.
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool FileSystem::exists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

bool FileSystem::readWhole(const std::string& path, std::size_t limit, std::vector<uint8_t>& out, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot open", path);
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    // Reading stops one byte past limit, so that the caller can tell a longer file from one that
    // just fits: with limit 100, the 101st byte ends the loop and the result is still true.
    while (out.size() <= limit) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit + 1 - out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = systemError("cannot read", path);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return true;
}

bool FileSystem::replace(const std::string& linkOrPath, std::span<const uint8_t> bytes, std::string& error)
{
    // A rename over a symbolic link would replace the link itself, so the work is done on the file
    // it leads to.
    const std::string path = linkTarget(linkOrPath);
    const std::string temporary = temporaryFor(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = systemError("cannot create", temporary);
        return false;
    }
    // The data is flushed before the rename, so that path is not switched to content still waiting
    // to reach the disk.
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!written)
        error = systemError("cannot write", temporary);
    if (::close(fd) != 0 && written) {
        error = systemError("cannot write", temporary);
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void FileSystem::removeTemporaries(const std::string& linkOrPath)
{
    const std::string path = linkTarget(linkOrPath);
    const std::string::size_type slash = path.rfind('/');
    // "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* entries = ::opendir(directory.c_str());
    if (!entries)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        if (isTemporaryOf(entry->d_name, base))
            ::unlinkat(::dirfd(entries), entry->d_name, 0);
    }
    ::closedir(entries);
}

std::string FileSystem::linkTarget(const std::string& path)
{
    std::string current = path;
    // As many links as the system itself follows before it calls it a loop.
    for (int followed = 0; followed < 40; ++followed) {
        struct stat status;
        // A path that does not exist also ends here, which lets replace create a new file.
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        // readlink cuts a long target silently. The buffer has one spare byte, so a full one means
        // that the link grew after lstat.
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(length));
        const std::string::size_type slash = current.rfind('/');
        // A relative target counts from the link's own directory: /a/b pointing to c leads to
        // /a/c.
        if (target[0] != '/' && slash != std::string::npos)
            target.insert(0, current, 0, slash + 1);
        current = target;
    }
    return current;
}

void FileSystem::append(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

bool FileSystem::makeDirectory(const std::string& path, std::string& error)
{
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        error = systemError("cannot make", path);
        return false;
    }
    return true;
}

FileSystem::NewFile FileSystem::saveNew(const std::string& path, std::span<const uint8_t> bytes, std::string& error)
{
    // O_EXCL makes the test for an existing name and the creation one step. A symbolic link at
    // path, even a dangling one, also counts as taken; error stays untouched then.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
        return NewFile::taken;
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write keeps ok true and adds nothing to done, so the same bytes are tried
        // again.
        ok = wrote > 0 || (wrote < 0 && errno == EINTR);
        done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
    if (!ok)
        error = systemError("cannot save", path);
    if (fd >= 0)
        ::close(fd);
    return ok ? NewFile::saved : NewFile::failed;
}

unsigned long FileSystem::processId()
{
    return static_cast<unsigned long>(::getpid());
}

} // namespace ovxsim
