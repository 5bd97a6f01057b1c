#pragma once

#include <cstdint>

namespace pixadj {

// Waits for a connection's socket, so that no wait for the plant is
// without a bound. Tests install a wait of their own, which never really
// waits.
class SocketWait {
public:
    virtual ~SocketWait() = default;

    // Whether the socket is ready to read (or, forWriting, to write) within
    // timeoutMs; false when the time passed first.
    [[nodiscard]] virtual bool ready(int socket, bool forWriting, int64_t timeoutMs) = 0;

    // The wait in force: the one installed with setCurrent, else the
    // system's (platform/SocketReadiness.h).
    static SocketWait& current();
    // Installs a wait (borrowed; null restores the system's).
    static void setCurrent(SocketWait* wait);
};

} // namespace pixadj
