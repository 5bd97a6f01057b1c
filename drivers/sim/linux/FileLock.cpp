#include "FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ovxsim {

// flock: the lock belongs to the open file, so two opens conflict in one
// process as in two, and the kernel drops it when the last descriptor of the
// holder closes, at its death too. O_CLOEXEC keeps it from programs the
// holder starts.
class FileLock::Native {
public:
    int fd = -1;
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return Outcome::failed;
    }
    int locked = 0;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int reason = errno;
        ::close(fd);
        if (reason == EWOULDBLOCK)
            return Outcome::held;
        error = "cannot lock " + path + ": " + std::strerror(reason);
        return Outcome::failed;
    }
    native_->fd = fd;
    return Outcome::taken;
}

void FileLock::release()
{
    if (native_->fd >= 0) {
        ::close(native_->fd);
        native_->fd = -1;
    }
}

} // namespace ovxsim
