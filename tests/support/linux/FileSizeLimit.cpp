#include "support/FileSizeLimit.h"

#include <csignal>

#include <sys/resource.h>

namespace pixadj::test {

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    previous_[0] = limit.rlim_cur;
    previous_[1] = limit.rlim_max;
    // Beyond the limit a write fails with EFBIG, rather than raising SIGXFSZ.
    previousHandler_ = reinterpret_cast<uintptr_t>(std::signal(SIGXFSZ, SIG_IGN));
    limit.rlim_cur = bytes;
    applied_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!applied_)
        std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(previousHandler_));
}

FileSizeLimit::~FileSizeLimit()
{
    if (!applied_)
        return;
    const rlimit limit{static_cast<rlim_t>(previous_[0]), static_cast<rlim_t>(previous_[1])};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(previousHandler_));
}

} // namespace pixadj::test
