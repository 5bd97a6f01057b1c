#pragma once

namespace pixadj {

// Whether the platform Qt would start here finds its display: X11 (Debian's
// default, QT_QPA_PLATFORM unset or xcb), Wayland, or one that needs none
// (offscreen, vnc, ...). Asked without a toolkit, so that the view factory
// loads the Qt view only where it can show.
bool qtPlatformDisplayReachable();

} // namespace pixadj
