/*
 * Checks for a usable display and builds the view; the check belongs first, since building the
 * view creates a QApplication when there is none, and that aborts without a display.
 */
#include "ui/qt/QtViewMaker.h"

#include <QApplication>
#include <QThread>

#include "ui/linux/QtPlatformDisplay.h"
#include "ui/qt/QtProgressView.h"

namespace pixadj {

bool qtDisplayAvailable()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        return qobject_cast<QApplication*>(application) && application->thread() == QThread::currentThread();
    return qtPlatformDisplayReachable();
}

std::unique_ptr<ProgressView> makeQtProgressView(Clock& clock)
{
    return std::make_unique<QtProgressView>(clock);
}

} // namespace pixadj
