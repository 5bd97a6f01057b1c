#include "ui/qt/QtProgressWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include "ui/ProgressViewEvents.h"
#include "ui/qt/DialogFont.h"
#include "ui/qt/WindowIcon.h"

namespace pixadj {

namespace {

// Caption, system menu and close box; neither minimise nor maximise box.
constexpr Qt::WindowFlags WINDOW_FLAGS =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

} // namespace

QtProgressWindow::QtProgressWindow() : QtProgressWindow(DialogFont::make())
{
}

QtProgressWindow::QtProgressWindow(const QFont& font)
    : QDialog(nullptr, WINDOW_FLAGS)
    , units_(DialogUnits::ofFont(font))
    , processLine_(new QLabel(QStringLiteral("Process"), this))
    , progressBar_(new QProgressBar(this))
    , log_(new QPlainTextEdit(this))
    , endButton_(new QPushButton(QStringLiteral("END"), this))
{
    setFont(font);
    setWindowIcon(WindowIcon::make());
    setModal(true);
    setFixedSize(units_.toPixels(356, 270));

    processLine_->setObjectName(QStringLiteral("processLine"));
    processLine_->setProperty("controlId", PROCESS_LINE_ID);
    processLine_->setTextFormat(Qt::PlainText);
    processLine_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    processLine_->setWordWrap(true);
    processLine_->setGeometry(units_.toPixels(7, 4, 342, 10));

    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setProperty("controlId", PROGRESS_ID);
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setGeometry(units_.toPixels(7, 17, 342, 12));

    // Read-only, lines never wrapped (the control scrolls sideways by
    // itself), a vertical scroll bar, the frame as its border.
    log_->setObjectName(QStringLiteral("logText"));
    log_->setProperty("controlId", LOG_ID);
    log_->setReadOnly(true);
    log_->setUndoRedoEnabled(false);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_->setFrameShape(QFrame::StyledPanel);
    log_->setGeometry(units_.toPixels(7, 31, 342, 208));

    // A plain push button: Enter is the window's default command, not END.
    endButton_->setObjectName(QStringLiteral("endButton"));
    endButton_->setProperty("controlId", END_ID);
    endButton_->setAutoDefault(false);
    endButton_->setDefault(false);
    endButton_->setGeometry(units_.toPixels(7, 243, 342, 20));
    connect(endButton_, &QPushButton::clicked, this, [this] {
        if (events_)
            events_->onCancel();
    });
}

QtProgressWindow::~QtProgressWindow() = default;

void QtProgressWindow::startWindowTimer(int timerId, int milliseconds)
{
    killWindowTimer(timerId);
    timers_[timerId] = startTimer(milliseconds);
}

void QtProgressWindow::killWindowTimer(int timerId)
{
    heldTicks_.erase(timerId);
    auto timer = timers_.find(timerId);
    if (timer == timers_.end())
        return;
    killTimer(timer->second);
    timers_.erase(timer);
}

void QtProgressWindow::killAllTimers()
{
    for (const auto& [timerId, qtTimerId] : timers_)
        killTimer(qtTimerId);
    timers_.clear();
    heldTicks_.clear();
}

void QtProgressWindow::postCloseRequest()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (events_)
                events_->onCloseRequest();
        },
        Qt::QueuedConnection);
}

// Esc is END and Enter the default command, whichever control has the
// focus: the log does not take them.
void QtProgressWindow::keyPressEvent(QKeyEvent* event)
{
    bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    int key = event->key();
    bool handled = plain && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter);
    if (!handled) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!events_)
        return;
    if (key == Qt::Key_Escape)
        events_->onCancel();
    else
        events_->onDefaultCommand();
}

// The close box, Alt+F4 or a close(): the window decides, and ends itself
// through its view when it does.
void QtProgressWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (events_)
        events_->onCloseRequest();
}

void QtProgressWindow::timerEvent(QTimerEvent* event)
{
    auto timer = std::find_if(timers_.begin(), timers_.end(),
                              [event](const auto& entry) { return entry.second == event->timerId(); });
    if (timer == timers_.end()) {
        QDialog::timerEvent(event);
        return;
    }
    if (!painted_) {
        heldTicks_.insert(timer->first);
        return;
    }
    tick(timer->first);
}

void QtProgressWindow::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (painted_)
        return;
    painted_ = true;
    // Queued: the paint reaches the screen before a held tick runs.
    if (!heldTicks_.empty())
        QMetaObject::invokeMethod(
            this, [this] { deliverHeldTicks(); }, Qt::QueuedConnection);
}

void QtProgressWindow::deliverHeldTicks()
{
    std::set<int> held;
    held.swap(heldTicks_);
    for (int timerId : held) {
        // A handler may have killed it meanwhile.
        if (timers_.count(timerId))
            tick(timerId);
    }
}

void QtProgressWindow::tick(int timerId)
{
    if (events_)
        events_->onTimer(timerId);
}

} // namespace pixadj
