#pragma once

#include <memory>

class QApplication;

namespace pixadj {

// The Qt application object for one progress window. A host that runs Qt
// already has one, and keeps it: nothing is made then. Otherwise one is made
// for the window's life and removed with it, so that the host is left as it
// was (and may later make its own).
class QtApplicationScope {
public:
    QtApplicationScope();
    ~QtApplicationScope();
    QtApplicationScope(const QtApplicationScope&) = delete;
    QtApplicationScope& operator=(const QtApplicationScope&) = delete;

private:
    std::unique_ptr<QApplication> application_;
};

} // namespace pixadj
