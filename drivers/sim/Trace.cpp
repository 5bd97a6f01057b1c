#include "Trace.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ovxsim {

void Trace::append(const std::string& line)
{
    const char* path = std::getenv("PIXADJ_SIM_TRACE");
    if (!path || !*path)
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write per line: lines of concurrent writers never interleave.
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace ovxsim
