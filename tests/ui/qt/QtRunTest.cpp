// Whole runs in the Qt view on the offscreen platform: what the window shows
// at each forced repaint, the log's scrolling, the timer, the message boxes,
// a host that runs Qt itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>

#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/WithCase.h"
#include "ui/ProgressView.h"
#include "ui/ProgressViewEvents.h"
#include "ui/qt/QtProgressView.h"
#include "ui/qt/QtProgressWindow.h"

#include "QtWindowTest.h"

namespace pixadj::test {
namespace {

struct LanguageCase {
    const char* name;
    int32_t englishTexts;
    QString processLine;
};

const LanguageCase LANGUAGE_CASES[] = {
    {"English", 1, "1.BLACK POINT  FINISHED WITH NO ERROR."},
    {"Japanese", 0, QStringLiteral("1.黒点補正  エラーなしで終了.")},
};

using QtWindowLanguage = WithCase<QtWindowTest, LanguageCase>;

// A whole compensation 1 against the simulated camera, in both languages,
// as the window showed it at every forced repaint; END pressed afterwards.
TEST_P(QtWindowLanguage, WholeRunAsTheWindowShowsIt)
{
    const LanguageCase& c = GetParam();
    Operator person(Action::ClickEnd, false);
    std::vector<ObservedQtView::Shown> repaints;
    QString captionAfterRun;
    QString logAfterRun;
    bool endAfterRun = false;
    person.afterRun = [&](QtProgressWindow& window) {
        repaints = runningView->repaints;
        captionAfterRun = window.windowTitle();
        logAfterRun = window.log().toPlainText();
        endAfterRun = window.endButton().isEnabled();
        const QScrollBar& scroll = *window.log().verticalScrollBar();
        EXPECT_EQ(scroll.value(), scroll.maximum());
    };
    FakeClock clock;
    ResultCode result = run(person, 0, c.englishTexts);

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(person.acted());
    EXPECT_EQ(captionAfterRun, "T740 ImageAdjustment software");
    EXPECT_TRUE(endAfterRun);
    EXPECT_TRUE(person.boxes().empty());
    ASSERT_GT(repaints.size(), 10u);

    // The initialisation paints the title before the window shows.
    EXPECT_FALSE(repaints.front().visible);
    EXPECT_EQ(repaints.front().processLine, c.processLine.left(c.processLine.indexOf("  ") + 1));
    EXPECT_TRUE(repaints.front().endEnabled);
    for (std::size_t i = 1; i < repaints.size(); ++i) {
        SCOPED_TRACE(i);
        const ObservedQtView::Shown& shown = repaints[i];
        EXPECT_TRUE(shown.visible);
        EXPECT_FALSE(shown.endEnabled) << "END is disabled for the whole run";
        EXPECT_EQ(shown.progressValue, static_cast<int>(std::min(shown.progressPercent, 100u)));
        EXPECT_TRUE(logAfterRun.startsWith(shown.log)) << "the log only grows";
        EXPECT_EQ(shown.scrollValue, shown.scrollMaximum) << "the end of the log is in view";
    }
    const ObservedQtView::Shown& last = repaints.back();
    EXPECT_EQ(last.processLine, c.processLine);
    EXPECT_EQ(last.progressValue, 100) << "the run's last progress, not the 0 set after it";
    EXPECT_EQ(last.log, logAfterRun);
    EXPECT_TRUE(logAfterRun.startsWith("\n Pixel defective compensation 1\n")) << logAfterRun.toStdString();
    EXPECT_TRUE(logAfterRun.contains(" Pixel defective total = ")) << logAfterRun.toStdString();
    EXPECT_GT(last.lineCount, 5);
}

INSTANTIATE_TEST_SUITE_P(Languages, QtWindowLanguage, ::testing::ValuesIn(LANGUAGE_CASES), CaseName());

// The log shows its end at once after a scroll, with no event handled in
// between, however it grows.
TEST_F(QtWindowTest, LogScrolledToItsEndAtOnce)
{
    QtProgressView view;
    QtProgressWindow& window = view.window();
    window.show();
    const QScrollBar& scroll = *window.log().verticalScrollBar();
    std::string log;
    int previousMaximum = 0;
    for (int lines : {3, 60, 61, 200}) {
        SCOPED_TRACE(lines);
        while (view.logLineCount() < lines) {
            log += " (" + std::to_string(view.logLineCount()) + ", 7)\r\n";
            view.setLogText(log);
        }
        view.scrollLog(view.logLineCount());
        EXPECT_EQ(scroll.value(), scroll.maximum());
        EXPECT_GE(scroll.maximum(), previousMaximum);
        previousMaximum = scroll.maximum();
    }
    EXPECT_GT(previousMaximum, 100) << "the last line at the bottom, the ones before it above";
    EXPECT_LT(previousMaximum, 200);
    window.hide();
}

// Counts what the window reports; notes whether it was on the screen at
// each timer tick.
class EventCounter : public ProgressViewEvents {
public:
    explicit EventCounter(QtProgressWindow& window) : window_(window) {}

    void onInitDialog() override {}
    void onTimer(int timerId) override { ticks.push_back({timerId, window_.isVisible()}); }
    void onPaint() override {}
    void onCancel() override {}
    void onDefaultCommand() override {}
    void onCloseRequest() override {}

    struct Tick {
        int timerId;
        bool windowShown;
    };
    std::vector<Tick> ticks;

private:
    QtProgressWindow& window_;
};

// A tick that comes before the window is on the screen waits for its first
// paint; a killed timer's held tick never comes.
TEST_F(QtWindowTest, TimerTicksWaitForTheFirstPaint)
{
    FakeClock clock;
    QtProgressView view;
    QtProgressWindow& window = view.window();
    EventCounter events(window);
    window.setEvents(&events);
    view.startTimer(1212, 200);
    view.startTimer(7, 200);
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    EXPECT_TRUE(events.ticks.empty()) << "ticked before the window showed";

    view.killTimer(7);
    window.show();
    for (int pass = 0; pass < 100 && events.ticks.empty(); ++pass)
        QCoreApplication::processEvents();
    ASSERT_FALSE(events.ticks.empty());
    EXPECT_EQ(events.ticks[0].timerId, 1212);
    EXPECT_TRUE(events.ticks[0].windowShown);
    view.killTimer(1212);
    for (const EventCounter::Tick& tick : events.ticks)
        EXPECT_EQ(tick.timerId, 1212);
    window.setEvents(nullptr);
    window.hide();
}

// The run's message boxes: the missing area file stops compensation 1 with
// its box; the test answers it with OK.
TEST_F(QtWindowTest, MessageBoxDuringTheRun)
{
    std::remove(dir.file("STD.DAT").c_str());
    Operator person(Action::ClickEnd, false);
    QString logAfterRun;
    person.afterRun = [&](QtProgressWindow& window) { logAfterRun = window.log().toPlainText(); };
    FakeClock clock;
    EXPECT_EQ(run(person), 17008);

    ASSERT_EQ(person.boxes().size(), 1u);
    const Operator::BoxSeen& box = person.boxes()[0];
    EXPECT_EQ(box.text, "STD.DAT file not found.");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_TRUE(box.modal);
    EXPECT_FALSE(box.endEnabled) << "shown during the run";
    EXPECT_TRUE(logAfterRun.endsWith("\n*** Error Code = [17008] Get PC Memory Error ***\n"))
        << logAfterRun.toStdString();
}

struct BoxCase {
    std::string text;
    MessageIcon icon;
    QString shown;
    QMessageBox::Icon qtIcon;
};

// Each box is modal over the window, with the icon its case names and one OK
// button; showMessageBox returns once the test has pressed OK.
TEST_F(QtWindowTest, MessageBoxesAnsweredWithOk)
{
    const BoxCase cases[] = {
        {"USB communication function was not able to be registered.\r\nPlease restart PC.", MessageIcon::None,
         "USB communication function was not able to be registered.\nPlease restart PC.", QMessageBox::NoIcon},
        {"Error Code = 99   Not Supported.", MessageIcon::Stop, "Error Code = 99   Not Supported.",
         QMessageBox::Critical},
        {"DeviceReady command error.(00002019)", MessageIcon::None, "DeviceReady command error.(00002019)",
         QMessageBox::NoIcon},
        {"<i>A value does not suit.</i>", MessageIcon::Stop, "<i>A value does not suit.</i>", QMessageBox::Critical},
    };
    QtProgressView view;
    Operator person(Action::ClickEnd, false);
    person.watch(view.window());
    for (const BoxCase& c : cases)
        view.showMessageBox(c.text, c.icon);

    ASSERT_EQ(person.boxes().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        const Operator::BoxSeen& box = person.boxes()[i];
        EXPECT_EQ(box.text, cases[i].shown);
        EXPECT_EQ(box.icon, cases[i].qtIcon);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_TRUE(box.modal);
        EXPECT_EQ(box.parent, &view.window());
    }
}

// A host that runs Qt keeps its application object and its event loop: the
// window runs in a loop of its own, called from inside the host's.
TEST_F(QtWindowTest, HostThatRunsQt)
{
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    QApplication host(argc, argv);
    Operator person(Action::Escape, false);
    ResultCode result = 0;
    bool hostTimerAfterwards = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        FakeClock clock;
        result = run(person);
        QTimer::singleShot(0, &loop, [&] {
            hostTimerAfterwards = true;
            loop.quit();
        });
    });
    loop.exec();

    EXPECT_EQ(result, 1);
    EXPECT_EQ(applicationDuringTheRun, &host);
    EXPECT_EQ(QCoreApplication::instance(), &host);
    EXPECT_TRUE(hostTimerAfterwards);
}

} // namespace
} // namespace pixadj::test
