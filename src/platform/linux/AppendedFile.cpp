#include "platform/AppendedFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace pixadj {

bool AppendedFile::append(const std::string& path, std::string_view text)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    bool written = true;
    while (written && !text.empty()) {
        const ssize_t wrote = ::write(descriptor, text.data(), text.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        if (written)
            text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return ::close(descriptor) == 0 && written;
}

} // namespace pixadj
