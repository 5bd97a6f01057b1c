// What the operator does to the Qt window: END, Esc, Enter and the close
// box, before the first tick or after the run, and input during the run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>

#include "entry/StartAdjustment.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/WithCase.h"
#include "ui/ViewFactory.h"
#include "ui/qt/QtProgressWindow.h"

#include "QtWindowTest.h"

namespace pixadj::test {
namespace {

// A test clock whose window timers would run for an hour: the operator acts
// before the first tick.
class SlowTimerClock : public FakeClock {
public:
    uint32_t timerPeriod(uint32_t) const override { return 3'600'000; }
};

struct OperatorCase {
    Action action;
    bool beforeTimer;
    ResultCode result;
};

const OperatorCase OPERATOR_CASES[] = {
    {Action::ClickEnd, false, 1},
    {Action::Escape, false, 1},
    {Action::Enter, false, 1},
    {Action::Close, false, 1},
    {Action::ClickEnd, true, RESULT_NOT_RUN},
    {Action::Escape, true, RESULT_NOT_RUN},
    {Action::Enter, true, RESULT_NOT_RUN},
    {Action::Close, true, RESULT_NOT_RUN},
};

using QtWindowOperator = WithCase<QtWindowTest, OperatorCase>;

// END, Esc, Enter and the close box end the window, after the run with its
// result, before the first tick without any camera traffic.
TEST_P(QtWindowOperator, OperatorEndsTheWindow)
{
    const OperatorCase& c = GetParam();
    params.stepMask = 0;
    std::unique_ptr<FakeClock> clock =
        c.beforeTimer ? std::make_unique<SlowTimerClock>() : std::make_unique<FakeClock>();
    Operator person(c.action, c.beforeTimer);
    EXPECT_EQ(run(person, 2), c.result);
    EXPECT_TRUE(person.acted());
    EXPECT_EQ(cameraTraffic(), !c.beforeTimer);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the view's application object is gone with it";
}

INSTANTIATE_TEST_SUITE_P(Actions, QtWindowOperator, ::testing::ValuesIn(OPERATOR_CASES),
                         [](const ::testing::TestParamInfo<OperatorCase>& param) {
                             return caseName(std::string(actionName(param.param.action)) +
                                             (param.param.beforeTimer ? " before the tick" : " after the run"));
                         });

// Calls a function with every event a watched object receives.
class EventSpy : public QObject {
public:
    explicit EventSpy(std::function<void(QEvent*)> seen) : seen_(std::move(seen)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> seen_;
};

// The run takes no input: an Esc that arrives while it goes on waits until
// it is over, and then ends the window.
TEST_F(QtWindowTest, InputDuringTheRunWaitsForItsEnd)
{
    Operator person(Action::ClickEnd, false);
    std::size_t repaintsInAll = 0;
    std::vector<std::size_t> escapesAfterRepaint;
    bool endEnabledAtEscape = false;
    bool shownAfterTheRun = true;
    person.afterRun = [&](QtProgressWindow& window) { shownAfterTheRun = window.isVisible(); };
    std::unique_ptr<EventSpy> spy;
    ViewFactory::setMaker([&] {
        auto made = std::make_unique<ObservedQtView>();
        QtProgressWindow& window = made->window();
        person.watch(window);
        spy = std::make_unique<EventSpy>([&](QEvent* event) {
            if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
                return;
            escapesAfterRepaint.push_back(repaintsInAll);
            endEnabledAtEscape = window.endButton().isEnabled();
        });
        window.log().installEventFilter(spy.get());
        made->onRepaint = [&](ObservedQtView& observed) {
            repaintsInAll = observed.repaints.size();
            if (repaintsInAll == 3)
                QCoreApplication::postEvent(&observed.window().log(),
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
        return made;
    });
    FakeClock clock;
    ResultCode result = startAdjustment(&params, 0, 1);

    EXPECT_EQ(result, 1) << "the run went on to its end";
    EXPECT_GT(repaintsInAll, 10u);
    ASSERT_EQ(escapesAfterRepaint.size(), 1u);
    EXPECT_EQ(escapesAfterRepaint[0], repaintsInAll) << "delivered after the run's last repaint";
    EXPECT_TRUE(endEnabledAtEscape);
    EXPECT_FALSE(shownAfterTheRun) << "the Esc ended the window";
}

} // namespace
} // namespace pixadj::test
