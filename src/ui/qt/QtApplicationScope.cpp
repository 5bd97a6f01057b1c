#include "ui/qt/QtApplicationScope.h"

#include <QApplication>

namespace pixadj {

namespace {

// QApplication keeps references to its arguments for its whole life.
int argumentCount = 1;
char programName[] = "pixadj";
char* arguments[] = {programName, nullptr};

} // namespace

QtApplicationScope::QtApplicationScope()
{
    if (QCoreApplication::instance())
        return;
    argumentCount = 1;
    application_ = std::make_unique<QApplication>(argumentCount, arguments);
}

QtApplicationScope::~QtApplicationScope() = default;

} // namespace pixadj
