#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/ProgressView.h"

namespace pixadj {

// The progress window as a native dialog from template 138 of the module's
// own resources (ProgressWindow.rc), and the run's message boxes as
// MessageBoxW over it. Texts are UTF-8 here and UTF-16 at every Win32 call.
//
// The window runs in the dialog manager's modal loop (DialogBoxParamW). The
// run happens inside the timer's handler and shows itself only through
// repaintNow(), which paints the window and its controls at once without
// handling any other message: input waits in the queue until the run is
// over. Every paint of the window runs its paint handler, after the dialog's
// default painting. A window that is not shown yet (during onInitDialog)
// does not paint; its first paint comes when the dialog manager shows it,
// and a timer tick that comes before that paint waits for it, so that a run
// started from the tick shows from its start.
//
// END (IDCANCEL: the button and Esc) goes to onCancel, the default command
// (IDOK: Enter) to onDefaultCommand, the close box, Alt+F4 and a posted
// close request to onCloseRequest; the dialog never ends by itself.
//
// What the window is told while its dialog does not exist is kept and given
// to the dialog, in the same order, when it is created (before
// onInitDialog).
//
// A repaint paints what changed, all of it before it returns, and nothing
// else: the dialog's own face (the controls clipped out of it, so that its
// erasing leaves them alone) with its paint handler, then each control
// that its change invalidated. A control is told only what changes it.
//
// The log: every addition to an edit control redraws the control's scroll
// bar at once, which takes Wine some 8 ms. While the clock waits nothing
// (a time scale of 0), lines added within a frame (16 ms) of the log's last
// paint are left for a later paint, at most a frame later: each shows as a
// line of its own, in order, when it is painted. A clock that waits makes
// every repaint paint the log, so no line stays unpainted through a wait;
// what was left is painted before anything else the window shows changes,
// before a message box, and when the run hands the window back to the
// modal loop.
class Win32ProgressView : public ProgressView {
public:
    // Loads icon 128 of the module.
    Win32ProgressView();
    ~Win32ProgressView() override;
    Win32ProgressView(const Win32ProgressView&) = delete;
    Win32ProgressView& operator=(const Win32ProgressView&) = delete;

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
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void initialise(HWND dialog);
    void paint();
    void tick(int timerId);
    void deliverHeldTicks();
    // Gives the log control the text it is to show.
    void applyLog();
    // Paints what was left of the log, now.
    void paintLeftLog();
    // The window is to show a change other than new log lines.
    void changed();
    bool logLeft() const { return wantedLog_ != logText_; }
    // Runs the action now when the dialog exists, else when it is created.
    void withDialog(std::function<void()> action);
    HWND control(int id) const { return GetDlgItem(dialog_, id); }

    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    ProgressViewEvents* events_ = nullptr;
    HWND dialog_ = nullptr;
    std::vector<std::function<void()>> pending_;
    // The timers started on the dialog, and those that ticked before its
    // first paint.
    std::set<int> timers_;
    std::set<int> heldTicks_;
    bool painted_ = false;
    // The text last given to the log control (to append only what is new),
    // its length in UTF-16 units, and the text the control is to show.
    std::string logText_;
    std::size_t logLength_ = 0;
    std::string wantedLog_;
    // The log's last paint, whether a repaint leaves the log for later, and
    // whether a paint of the dialog is under way.
    std::optional<std::chrono::steady_clock::time_point> logPainted_;
    bool leavingLog_ = false;
    bool inPaint_ = false;
    // What the controls show, so that a control is told only changes.
    std::optional<std::string> processLine_;
    std::optional<int> position_;
    std::optional<bool> endEnabled_;
};

} // namespace pixadj
