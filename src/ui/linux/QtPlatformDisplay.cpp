/*
 * Chooses the check by the start of QT_QPA_PLATFORM: X11 is probed, Wayland only needs a non-empty
 * WAYLAND_DISPLAY, and other platforms pass unchecked.
 */
#include "ui/linux/QtPlatformDisplay.h"

#include <string>

#include "platform/Environment.h"
#include "ui/linux/X11Display.h"

namespace pixadj {

bool qtPlatformDisplayReachable()
{
    const std::string platform = Environment::value("QT_QPA_PLATFORM");
    if (platform.empty() || platform.starts_with("xcb"))
        return X11Display::reachable(Environment::value("DISPLAY"));
    if (platform.starts_with("wayland"))
        return !Environment::value("WAYLAND_DISPLAY").empty();
    return true;
}

} // namespace pixadj
