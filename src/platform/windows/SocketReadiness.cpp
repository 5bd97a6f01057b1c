#include "platform/SocketReadiness.h"

#include <winsock2.h>

#include "platform/WallClock.h"

namespace pixadj {

// select(), which Windows XP has (WSAPoll came with Vista). A connection
// that fails is reported in the exception set, not as writable as on Linux:
// both count as ready.
bool SocketReadiness::wait(int socket, bool forWriting, int64_t timeoutMs)
{
    const auto handle = static_cast<SOCKET>(socket);
    WallClock& clock = WallClock::current();
    const int64_t deadline = clock.nowMs() + timeoutMs;
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(handle, &ready);
        FD_SET(handle, &failed);
        const int64_t left = deadline - clock.nowMs();
        const int64_t bound = left > 0 ? left : 0;
        timeval timeout{static_cast<long>(bound / 1000), static_cast<long>(bound % 1000 * 1000)};
        const int status = select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &timeout);
        if (status > 0)
            return true;
        if (status == 0 || WSAGetLastError() != WSAEINTR)
            return false;
    }
}

} // namespace pixadj
