#pragma once

#include <memory>

namespace pixadj {

class Clock;
class ProgressView;

// The Qt Widgets backend. qtDisplayAvailable() tells whether a Qt window can
// be shown here: with the host's application object, widgets need it to be a
// QApplication and the call to come on its thread; without one, the platform
// Qt would start must find its display (qtPlatformDisplayReachable()).
bool qtDisplayAvailable();

// A Qt view whose window timers run on clock.
std::unique_ptr<ProgressView> makeQtProgressView(Clock& clock);

} // namespace pixadj
