#include "ui/qt/QtViewMaker.h"

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QThread>

#include "ui/qt/QtProgressView.h"
#include "ui/qt/X11Display.h"

namespace pixadj {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

// With the host's application object, widgets need it to be a QApplication
// and the call to come on its thread. Without one, the platform Qt would
// start must find its display: X11 (Debian's default), Wayland, or one that
// needs none (offscreen, vnc, ...).
bool qtDisplayAvailable()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        return qobject_cast<QApplication*>(application) && application->thread() == QThread::currentThread();
    std::string platform = environment("QT_QPA_PLATFORM");
    if (platform.empty() || platform.starts_with("xcb"))
        return X11Display::reachable(environment("DISPLAY"));
    if (platform.starts_with("wayland"))
        return !environment("WAYLAND_DISPLAY").empty();
    return true;
}

std::unique_ptr<ProgressView> makeQtProgressView()
{
    return std::make_unique<QtProgressView>();
}

} // namespace pixadj
