#pragma once

#include <string>

#include "platform/MessageBox.h"

namespace pixadj {

class ProgressViewEvents;

// A view backend: what shows the progress window to the operator (console,
// qt) or records it (recording). The window (ProgressDialog) drives it; the
// backend reports input and timer ticks back through ProgressViewEvents.
// Message boxes of the run go through the view that is showing.
class ProgressView : public MessageBoxHandler {
public:
    // Runs the window modally: onInitDialog first, then timers, paints and
    // input until endModal() is called. Returns after the window is gone:
    // nothing, or, when the window could not be shown at all and no handler
    // ran, why ("the progress window could not be created: ...").
    [[nodiscard]] virtual std::string runModal(ProgressViewEvents& events) = 0;
    virtual void endModal() = 0;

    // One-shot use is up to the window, which kills the timer in its handler.
    virtual void startTimer(int timerId, int milliseconds) = 0;
    virtual void killTimer(int timerId) = 0;

    // Asks the window to close (as the system menu's close would); delivered
    // to onCloseRequest from the modal loop.
    virtual void postCloseRequest() = 0;

    virtual void setCaption(const std::string& caption) = 0;

    // Controls: process line (1028), progress bar (1056), log (1032), END (2).
    virtual void setProcessLine(const std::string& text) = 0;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgressStep(int step) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void setLogText(const std::string& text) = 0;
    // Number of lines the log control holds.
    virtual int logLineCount() const = 0;
    virtual void scrollLog(int lines) = 0;
    virtual void setEndEnabled(bool enabled) = 0;

    // Invalidate (erasing the background when asked) and repaint at once:
    // onPaint runs before this returns, once the window is on the screen (a
    // window not shown yet paints when it is shown).
    virtual void repaintNow(bool erase) = 0;
};

} // namespace pixadj
