// Placeholder until the Qt backend is built.
#include "ui/qt/QtViewMaker.h"

#include "ui/ProgressView.h"

namespace pixadj {

bool qtDisplayAvailable() { return false; }
std::unique_ptr<ProgressView> makeQtProgressView() { return nullptr; }

} // namespace pixadj
