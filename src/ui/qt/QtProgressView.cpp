#include "ui/qt/QtProgressView.h"

#include <algorithm>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/LogGrowth.h"
#include "ui/ProgressViewEvents.h"
#include "ui/qt/QtProgressWindow.h"

namespace pixadj {

namespace {

// The caption of the run's message boxes: the module's name, as the
// application's name is taken when it has none of its own.
const QString MESSAGE_BOX_CAPTION = QStringLiteral("pixadj");

// The window's CR LF line ends as Qt's line feeds.
QString withLineFeeds(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

QtProgressView::QtProgressView(Clock& clock) : clock_(clock), window_(std::make_unique<QtProgressWindow>())
{
}

QtProgressView::~QtProgressView() = default;

std::string QtProgressView::runModal(ProgressViewEvents& events)
{
    events_ = &events;
    ended_ = false;
    window_->setEvents(&events);
    events.onInitDialog();
    if (!ended_)
        window_->exec();
    window_->killAllTimers();
    window_->setEvents(nullptr);
    events_ = nullptr;
    return {};
}

void QtProgressView::endModal()
{
    ended_ = true;
    window_->done(QDialog::Rejected);
}

void QtProgressView::startTimer(int timerId, int milliseconds)
{
    window_->startWindowTimer(timerId, static_cast<int>(clock_.timerPeriod(static_cast<uint32_t>(milliseconds))));
}

void QtProgressView::killTimer(int timerId)
{
    window_->killWindowTimer(timerId);
}

void QtProgressView::postCloseRequest()
{
    window_->postCloseRequest();
}

void QtProgressView::setCaption(const std::string& caption)
{
    window_->setWindowTitle(QString::fromStdString(caption));
}

void QtProgressView::setProcessLine(const std::string& text)
{
    window_->processLine().setText(withLineFeeds(text));
}

void QtProgressView::setProgressRange(int minimum, int maximum)
{
    window_->progressBar().setRange(minimum, maximum);
}

// The bar is only ever set to a position, never stepped.
void QtProgressView::setProgressStep(int)
{
}

// A position outside the range shows as the nearer end of it.
void QtProgressView::setProgressPosition(int position)
{
    QProgressBar& bar = window_->progressBar();
    bar.setValue(std::clamp(position, bar.minimum(), bar.maximum()));
}

// The log mostly grows: only the new part is added to the control, so that a
// long run does not lay out its whole log at every repaint. A text that does
// not extend the previous one, or that would join a line end split between
// CR and LF, replaces it.
void QtProgressView::setLogText(const std::string& text)
{
    if (text == logText_)
        return;
    QTextCursor cursor(window_->log().document());
    if (LogGrowth::extends(logText_, text)) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(withLineFeeds(text.substr(logText_.size())));
    } else {
        window_->log().clear();
        cursor.insertText(withLineFeeds(text));
    }
    logText_ = text;
}

int QtProgressView::logLineCount() const
{
    return window_->log().document()->blockCount();
}

// Scrolling past the end stops with the last line at the bottom, so that the
// end of the log is in view and the lines before it fill the control.
void QtProgressView::scrollLog(int lines)
{
    QScrollBar* bar = window_->log().verticalScrollBar();
    bar->setValue(bar->value() + lines);
}

void QtProgressView::setEndEnabled(bool enabled)
{
    window_->endButton().setEnabled(enabled);
}

// Qt paints the whole area of a widget with its background, so a repaint
// without erasing looks as one with it.
void QtProgressView::repaintNow(bool)
{
    if (events_)
        events_->onPaint();
    window_->repaint();
}

void QtProgressView::showMessageBox(const std::string& text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, MESSAGE_BOX_CAPTION,
                    withLineFeeds(text), QMessageBox::Ok, window_.get());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace pixadj
