#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "ui/ProgressView.h"
#include "ui/qt/QtApplicationScope.h"

namespace pixadj {

class QtProgressWindow;

// The progress window as a Qt Widgets dialog (QtProgressWindow), and the
// run's message boxes as modal QMessageBoxes over it.
//
// The window runs in a modal loop of its own (QDialog::exec), also when the
// host already runs a Qt event loop. The run happens inside the timer's
// handler and shows itself only through repaintNow(), which paints the
// window at once without handling any other event: input waits until the
// run is over. The window's paint handler runs at every such repaint; the
// paints Qt makes by itself (the window uncovered, a control hovered) draw
// the controls as they stand and do not run it.
//
// Its window timers run on the clock it is given: the module's, when the view
// comes from the plugin (which has no clock of its own).
class QtProgressView : public ProgressView {
public:
    // Makes the application object first when the host has none.
    explicit QtProgressView(Clock& clock = Clock::current());
    ~QtProgressView() override;

    QtProgressWindow& window() { return *window_; }

    std::string runModal(ProgressViewEvents& events) override;
    void endModal() override;
    void startTimer(int timerId, int milliseconds) override;
    void killTimer(int timerId) override;
    void postCloseRequest() override;
    void setCaption(const std::string& caption) override;
    void setProcessLine(const std::string& text) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgressStep(int step) override;
    void setProgressPosition(int position) override;
    void setLogText(const std::string& text) override;
    int logLineCount() const override;
    void scrollLog(int lines) override;
    void setEndEnabled(bool enabled) override;
    void repaintNow(bool erase) override;
    void showMessageBox(const std::string& text, MessageIcon icon) override;

private:
    // Declared first: the window goes before the application object.
    QtApplicationScope application_;
    Clock& clock_;
    std::unique_ptr<QtProgressWindow> window_;
    ProgressViewEvents* events_ = nullptr;
    bool ended_ = false;
    // The text last given to the log control, to append only what is new.
    std::string logText_;
};

} // namespace pixadj
