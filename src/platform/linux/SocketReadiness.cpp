#include "platform/SocketReadiness.h"

#include <cerrno>

#include <poll.h>

#include "platform/WallClock.h"

namespace pixadj {

bool SocketReadiness::wait(int socket, bool forWriting, int64_t timeoutMs)
{
    WallClock& clock = WallClock::current();
    const int64_t deadline = clock.nowMs() + timeoutMs;
    for (;;) {
        pollfd descriptor{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        const int64_t left = deadline - clock.nowMs();
        const int status = poll(&descriptor, 1, static_cast<int>(left > 0 ? left : 0));
        if (status > 0)
            return true;
        if (status == 0 || errno != EINTR)
            return false;
    }
}

} // namespace pixadj
