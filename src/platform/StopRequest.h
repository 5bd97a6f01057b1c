#pragma once

#include <atomic>

namespace pixadj {

// What the system sends a command that runs until it is stopped (pixadj
// plant-sync --watch): on Linux SIGTERM (systemd's stop) or SIGINT (Ctrl+C);
// on Windows the console's Ctrl+C or Ctrl+Break, its window closed, or the
// user's logoff or the system's shutdown.
class StopRequest {
public:
    // Listens for the request from now on and gives the flag it sets.
    [[nodiscard]] static const std::atomic<bool>& listen();
};

} // namespace pixadj
