#pragma once

#include <memory>

namespace pixadj {

class ProgressView;

// The Qt Widgets backend, built when Qt 6 is present (PIXADJ_HAVE_QT).
// qtDisplayAvailable() tells whether a Qt window can be shown here (a
// display, or a platform such as offscreen chosen by QT_QPA_PLATFORM).
bool qtDisplayAvailable();
std::unique_ptr<ProgressView> makeQtProgressView();

} // namespace pixadj
