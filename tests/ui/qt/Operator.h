#pragma once

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "ui/qt/QtProgressWindow.h"

namespace pixadj::test {

// What the operator does to the window; actionName names it in a trace.
enum class Action {
    ClickEnd,
    Escape,
    Enter,
    Close
};

inline const char* actionName(Action action)
{
    switch (action) {
    case Action::ClickEnd:
        return "END clicked";
    case Action::Escape:
        return "Esc";
    case Action::Enter:
        return "Enter";
    case Action::Close:
        return "close box";
    }
    return "";
}

inline void sendKey(QWidget& target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    QApplication::sendEvent(&target, &release);
}

inline void clickButton(QAbstractButton& button)
{
    QPointF centre = QRectF(button.rect()).center();
    QPointF global = button.mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
}

// What the operator does to the window: one action, either before the first
// timer tick or once END is enabled again after the run. Keys go to the log,
// which passes them on to the window. Every message box is noted and
// answered with OK.
class Operator : public QObject {
public:
    struct BoxSeen {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool modal = false;
        QWidget* parent = nullptr;
        bool endEnabled = false;
    };

    Operator(Action action, bool beforeTimer) : action_(action), beforeTimer_(beforeTimer) {}

    // Called when the view exists (and with it the application object).
    void watch(QtProgressWindow& window)
    {
        window_ = &window;
        end_ = &window.endButton();
        qApp->installEventFilter(this);
        connect(&window, &QObject::destroyed, this, [this] {
            window_ = nullptr;
            end_ = nullptr;
            qApp->removeEventFilter(this);
        });
        if (beforeTimer_)
            QTimer::singleShot(0, window_, [this] { act(); });
    }

    // Runs after the run, before the action.
    std::function<void(QtProgressWindow&)> afterRun;

    const std::vector<BoxSeen>& boxes() const { return boxes_; }
    bool acted() const { return acted_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (end_ && object == end_ && event->type() == QEvent::EnabledChange) {
            if (!end_->isEnabled())
                sawRun_ = true;
            else if (sawRun_ && !beforeTimer_)
                // Queued: delivered once the run has left the timer handler.
                QTimer::singleShot(0, window_, [this] {
                    if (afterRun)
                        afterRun(*window_);
                    act();
                });
        }
        if (auto* box = qobject_cast<QMessageBox*>(object); box && event->type() == QEvent::Show) {
            boxes_.push_back({box->text(), box->icon(), box->standardButtons(), box->isModal(), box->parentWidget(),
                              end_ && end_->isEnabled()});
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
        return false;
    }

private:
    void act()
    {
        acted_ = true;
        switch (action_) {
        case Action::ClickEnd:
            clickButton(window_->endButton());
            return;
        case Action::Escape:
            sendKey(window_->log(), Qt::Key_Escape);
            return;
        case Action::Enter:
            sendKey(window_->log(), Qt::Key_Return);
            return;
        case Action::Close:
            window_->close();
            return;
        }
    }

    Action action_;
    bool beforeTimer_;
    QtProgressWindow* window_ = nullptr;
    // Compared with before it is used: the filter also sees the events of
    // the window's destruction.
    QPushButton* end_ = nullptr;
    bool sawRun_ = false;
    bool acted_ = false;
    std::vector<BoxSeen> boxes_;
};

} // namespace pixadj::test
