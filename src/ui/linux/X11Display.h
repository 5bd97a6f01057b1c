#pragma once

#include <string>

namespace pixadj {

// Whether an X display named as DISPLAY names it can be reached, so that a
// stale DISPLAY (a closed session, an ssh login without forwarding) sends
// the run to the console instead of making Qt abort the host process.
class X11Display {
public:
    // A local display (":N", ":N.S", "unix:N") is reachable when its server
    // socket accepts a connection; a display on another host is taken as
    // reachable; an empty or malformed name is not.
    static bool reachable(const std::string& display);
};

} // namespace pixadj
