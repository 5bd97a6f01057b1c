#pragma once

#include <map>
#include <set>

#include <QDialog>

#include "ui/qt/DialogUnits.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace pixadj {

class ProgressViewEvents;

// The progress window laid out from window template 138: a popup with
// caption, system menu and close box, 356 x 270 dialog units in the
// template's font, holding the process line (1028), the progress bar
// (1056), the log (1032) and END (2, the cancel command) across the bottom.
//
// While a window runs, END, Esc, Enter, close requests and timer ticks go
// to its ProgressViewEvents; the window itself never closes on them.
class QtProgressWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr int PROCESS_LINE_ID = 1028;
    static constexpr int PROGRESS_ID = 1056;
    static constexpr int LOG_ID = 1032;
    static constexpr int END_ID = 2;

    QtProgressWindow();
    ~QtProgressWindow() override;

    // Borrowed; null while the window does not run.
    void setEvents(ProgressViewEvents* events) { events_ = events; }

    QLabel& processLine() { return *processLine_; }
    QProgressBar& progressBar() { return *progressBar_; }
    QPlainTextEdit& log() { return *log_; }
    QPushButton& endButton() { return *endButton_; }
    const DialogUnits& units() const { return units_; }

    // Window timers by the window's own ids: starting an id that runs
    // restarts it. A tick that comes before the window has first been
    // painted on the screen waits for that paint, as a window paints before
    // its timers tick: a run started from the tick shows from its start.
    void startWindowTimer(int timerId, int milliseconds);
    void killWindowTimer(int timerId);
    void killAllTimers();

    // Delivers a close request from the event loop, as a posted message.
    void postCloseRequest();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit QtProgressWindow(const QFont& font);

    void tick(int timerId);
    void deliverHeldTicks();

    ProgressViewEvents* events_ = nullptr;
    DialogUnits units_;
    QLabel* processLine_;
    QProgressBar* progressBar_;
    QPlainTextEdit* log_;
    QPushButton* endButton_;
    // The window's timer ids and Qt's for them.
    std::map<int, int> timers_;
    bool painted_ = false;
    std::set<int> heldTicks_;
};

} // namespace pixadj
