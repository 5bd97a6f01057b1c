#include "platform/NewFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace pixadj {

namespace {

std::string failure(const char* what, const std::string& path, int code)
{
    return std::string(what) + " " + path + ": " + std::strerror(code);
}

} // namespace

NewFile::NewFile(const std::string& path, std::string& error) : path_(path)
{
    // Read and write for everyone the umask lets; O_EXCL fails on any name
    // that exists, a dangling link among them.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        nameTaken_ = errno == EEXIST;
        error = failure("cannot create", path, errno);
        return;
    }
    handle_ = descriptor;
}

NewFile::~NewFile()
{
    discard();
}

bool NewFile::write(std::string_view bytes, std::string& error)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = failure("cannot write", path_, wrote < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

bool NewFile::close()
{
    const int descriptor = static_cast<int>(handle_);
    handle_ = NO_HANDLE;
    return ::close(descriptor) == 0;
}

bool NewFile::renameOnto(const std::string& target, std::string& error)
{
    if (!close()) {
        error = failure("cannot write", path_, errno);
        ::unlink(path_.c_str());
        return false;
    }
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + path_ + " to " + target + ": " + std::strerror(errno);
        ::unlink(path_.c_str());
        return false;
    }
    return true;
}

void NewFile::discard()
{
    if (!created())
        return;
    (void)close();
    ::unlink(path_.c_str());
}

} // namespace pixadj
