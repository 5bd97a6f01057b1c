#pragma once

#include <cstdint>

namespace pixadj {

// The system's wait for a socket that a client library made (libpq's
// PQsocket: a descriptor on Linux, a Winsock SOCKET on Windows), bounded by
// the wall clock. Only the commands that reach the plant use it: the module
// imports no socket library.
class SocketReadiness {
public:
    // Whether the socket is ready to read (or, forWriting, to write) within
    // timeoutMs; a socket the system reports failed (a refused connection)
    // counts as ready, so that its owner reads why at once. False when the
    // time passed first or the socket cannot be waited for.
    [[nodiscard]] static bool wait(int socket, bool forWriting, int64_t timeoutMs);
};

} // namespace pixadj
