#include <gtest/gtest.h>

#ifdef PIXADJ_HAVE_QT

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "tool/StationSettings.h"
#include "entry/AdjustmentApp.h"
#include "entry/StartAdjustment.h"
#include "support/FakeClock.h"
#include "support/WorkDir.h"
#include "ui/ConsoleProgressView.h"
#include "ui/ProgressDialog.h"
#include "ui/ProgressViewEvents.h"
#include "ui/ViewFactory.h"
#include "ui/qt/DialogFont.h"
#include "ui/qt/DialogUnits.h"
#include "ui/qt/QtProgressView.h"
#include "ui/qt/QtProgressWindow.h"
#include "ui/qt/QtViewMaker.h"
#include "ui/qt/X11Display.h"
#include "support/ModuleState.h"

extern char** environ;

namespace pixadj {
namespace {

using test::moduleState;

// Set in the copy of this program that runs under Xvfb.
constexpr const char* UNDER_XVFB = "PIXADJ_QT_TEST_UNDER_XVFB";

bool underXvfb()
{
    return std::getenv(UNDER_XVFB) != nullptr;
}

// Sets an environment variable for the object's life (unset for null).
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        set(value);
    }
    ~EnvironmentValue() { set(previous_ ? previous_->c_str() : nullptr); }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    void set(const char* value)
    {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> previous_;
};

// An X server socket of our own in the abstract namespace, so that a display
// number can be reached without a server behind it.
class ListeningDisplay {
public:
    explicit ListeningDisplay(int number)
    {
        std::string path = std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        descriptor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
        listening_ = descriptor_ >= 0 &&
                     bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     listen(descriptor_, 4) == 0;
    }
    ~ListeningDisplay()
    {
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    ListeningDisplay(const ListeningDisplay&) = delete;
    ListeningDisplay& operator=(const ListeningDisplay&) = delete;

    bool listening() const { return listening_; }

private:
    int descriptor_ = -1;
    bool listening_ = false;
};

constexpr int LISTENING_DISPLAY = 64917;
constexpr const char* UNREACHABLE_DISPLAY = ":64918";

// ---------------------------------------------------------------- layout

struct UnitsCase {
    int baseWidth, baseHeight;
    int x, y, width, height;
    QRect pixels;
};

TEST(QtDialogUnits, TemplateRectanglesInPixels)
{
    const UnitsCase cases[] = {
        // A 16-pixel gothic font: 8 x 16 base units.
        {8, 16, 0, 0, 356, 270, QRect(0, 0, 712, 540)},
        {8, 16, 7, 4, 342, 10, QRect(14, 8, 684, 20)},
        // Halves round up: 243 * 17 / 8 = 516.375, 20 * 17 / 8 = 42.5.
        {8, 17, 7, 243, 342, 20, QRect(14, 516, 684, 43)},
        {8, 17, 0, 0, 356, 270, QRect(0, 0, 712, 574)},
        // 7 * 7 / 4 = 12.25, 31 * 13 / 8 = 50.375, 342 * 7 / 4 = 598.5.
        {7, 13, 7, 31, 342, 208, QRect(12, 50, 599, 338)},
        {6, 12, 7, 17, 342, 12, QRect(11, 26, 513, 18)},
    };
    for (const UnitsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baseWidth << "x" << c.baseHeight << " " << c.x << "," << c.y);
        DialogUnits units(c.baseWidth, c.baseHeight);
        EXPECT_EQ(units.toPixels(c.x, c.y, c.width, c.height), c.pixels);
        EXPECT_EQ(units.toPixels(c.width, c.height), c.pixels.size());
    }
}

struct FontCase {
    const char* name;
    QList<DialogFont::Family> installed;
    QString chosen;
};

TEST(QtDialogFont, TheClosestJapaneseGothicMonospaceFont)
{
    const DialogFont::Family dejaVu{"DejaVu Sans", false, false};
    const DialogFont::Family dejaVuMono{"DejaVu Sans Mono", false, true};
    const DialogFont::Family msGothic{QStringLiteral("ＭＳ ゴシック"), true, true};
    const DialogFont::Family ipaGothic{"IPAGothic", true, false};
    const DialogFont::Family ipaPGothic{"IPAPGothic", true, false};
    const DialogFont::Family otherMono{"Some JP Mono", true, true};
    const DialogFont::Family otherJapanese{"Some JP Sans", true, false};
    const FontCase cases[] = {
        {"the window's own font", {dejaVu, ipaGothic, msGothic}, QStringLiteral("ＭＳ ゴシック")},
        {"its English name", {ipaGothic, {"MS Gothic", true, true}}, "MS Gothic"},
        {"names in any case", {{"ipagothic", true, false}}, "ipagothic"},
        // The proportional IPA font is not a monospace one.
        {"IPAGothic, not IPAPGothic", {ipaPGothic, dejaVuMono, ipaGothic}, "IPAGothic"},
        {"a Japanese fixed-pitch family", {otherJapanese, dejaVuMono, otherMono}, "Some JP Mono"},
        {"any Japanese family", {dejaVuMono, otherJapanese}, "Some JP Sans"},
        {"no Japanese family", {dejaVu, dejaVuMono}, QString()},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogFont::chooseFamily(c.installed), c.chosen);
    }
}

struct DisplayCase {
    std::string display;
    bool reachable;
};

TEST(QtDisplay, X11DisplayNames)
{
    ListeningDisplay server(LISTENING_DISPLAY);
    ASSERT_TRUE(server.listening());
    const std::string listening = ":" + std::to_string(LISTENING_DISPLAY);
    const DisplayCase cases[] = {
        {"", false},
        {"localhost", false},
        {":", false},
        {":x1", false},
        {":1234567", false},
        {UNREACHABLE_DISPLAY, false},
        {listening, true},
        {listening + ".0", true},
        {"unix" + listening, true},
        // Another host's display is left to Qt.
        {"station-7.line:0", true},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(X11Display::reachable(c.display), c.reachable);
    }
}

struct PlatformCase {
    const char* platform;
    const char* display;
    const char* waylandDisplay;
    bool available;
};

// Without an application object: whether the platform Qt would start finds
// its display, and which view PIXADJ_UI=qt and auto give then.
TEST(QtDisplay, AvailableWithoutAnApplication)
{
    if (underXvfb())
        GTEST_SKIP() << "runs on the offscreen platform";
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ListeningDisplay server(LISTENING_DISPLAY);
    ASSERT_TRUE(server.listening());
    const std::string listening = ":" + std::to_string(LISTENING_DISPLAY);
    const PlatformCase cases[] = {
        {"offscreen", nullptr, nullptr, true},
        {"minimal", nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, false},
        {nullptr, UNREACHABLE_DISPLAY, nullptr, false},
        {nullptr, listening.c_str(), nullptr, true},
        {"xcb", UNREACHABLE_DISPLAY, nullptr, false},
        {"xcb", listening.c_str(), nullptr, true},
        {"wayland", listening.c_str(), nullptr, false},
        {"wayland", nullptr, "wayland-0", true},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.platform ? c.platform : "(no platform)") << " "
                                        << (c.display ? c.display : "(no display)"));
        EnvironmentValue platform("QT_QPA_PLATFORM", c.platform);
        EnvironmentValue display("DISPLAY", c.display);
        EnvironmentValue wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        EXPECT_EQ(qtDisplayAvailable(), c.available);
        // Making a view for qt would start Qt: only check the console side.
        if (c.available)
            continue;
        for (const char* ui : {"qt", "auto"}) {
            EnvironmentValue choice("PIXADJ_UI", ui);
            std::unique_ptr<ProgressView> view = ViewFactory::create();
            EXPECT_NE(dynamic_cast<ConsoleProgressView*>(view.get()), nullptr) << ui;
        }
    }
}

// With the host's application object: widgets need a QApplication, on the
// thread that calls.
TEST(QtDisplay, AvailableWithTheHostsApplication)
{
    if (underXvfb())
        GTEST_SKIP() << "runs on the offscreen platform";
    EnvironmentValue platform("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    {
        QCoreApplication host(argc, argv);
        EXPECT_FALSE(qtDisplayAvailable()) << "a QCoreApplication cannot show widgets";
    }
    QApplication host(argc, argv);
    EXPECT_TRUE(qtDisplayAvailable());
    bool fromAnotherThread = true;
    std::thread([&] { fromAnotherThread = qtDisplayAvailable(); }).join();
    EXPECT_FALSE(fromAnotherThread);

    EnvironmentValue choice("PIXADJ_UI", "qt");
    std::unique_ptr<ProgressView> view = ViewFactory::create();
    EXPECT_NE(dynamic_cast<QtProgressView*>(view.get()), nullptr);
}

// ---------------------------------------------------------------- windows

// A test clock whose window timers would run for an hour: the operator acts
// before the first tick.
class SlowTimerClock : public test::FakeClock {
public:
    uint32_t timerPeriod(uint32_t) const override { return 3'600'000; }
};

enum class Action { ClickEnd, Escape, Enter, Close };

const char* actionName(Action action)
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

void sendKey(QWidget& target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    QApplication::sendEvent(&target, &release);
}

void clickButton(QAbstractButton& button)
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
            boxes_.push_back({box->text(), box->icon(), box->standardButtons(), box->isModal(),
                              box->parentWidget(), end_ && end_->isEnabled()});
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

// The Qt view, noting what each forced repaint left on the screen.
class ObservedQtView : public QtProgressView {
public:
    struct Shown {
        QString processLine;
        int progressValue = 0;
        uint32_t progressPercent = 0;
        bool endEnabled = false;
        QString log;
        int lineCount = 0;
        int scrollValue = 0;
        int scrollMaximum = 0;
        bool visible = false;
    };

    void repaintNow(bool erase) override
    {
        QtProgressView::repaintNow(erase);
        QtProgressWindow& shown = window();
        QScrollBar& scroll = *shown.log().verticalScrollBar();
        repaints.push_back({shown.processLine().text(), shown.progressBar().value(),
                            moduleState().progressPercent, shown.endButton().isEnabled(),
                            shown.log().toPlainText(), shown.log().document()->blockCount(), scroll.value(),
                            scroll.maximum(), shown.isVisible()});
        if (onRepaint)
            onRepaint(*this);
    }

    std::vector<Shown> repaints;
    std::function<void(ObservedQtView&)> onRepaint;
};

QString plain(const std::string& text)
{
    return QString::fromStdString(text).replace("\r\n", "\n");
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Whole windows in-process: StartAdj's steps with the Qt view on the
// offscreen platform (or Xvfb's display) against the simulated camera.
class QtWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!underXvfb())
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR, 1);
        setenv("PIXADJ_SIM_STATE", dir.file("camera.state").c_str(), 1);
        setenv("PIXADJ_SIM_TRACE", dir.file("trace.txt").c_str(), 1);
        unsetenv("PIXADJ_SIM_SCENARIO");
        moduleState().progressPercent = 0;
        moduleState().pendingLogText.clear();
        dir.copyExample("STD.DAT");
        params.blackExposureCount = 1;
    }
    void TearDown() override
    {
        ViewFactory::setMaker({});
        unsetenv("PIXADJ_SIM_TRACE");
        unsetenv("PIXADJ_SIM_STATE");
        unsetenv("PIXADJ_DRIVER_DIR");
    }

    // Runs StartAdj's steps with an observed Qt view and the operator.
    ResultCode run(Operator& person, int32_t mode = 0, int32_t englishTexts = 1)
    {
        ViewFactory::setMaker([this, &person] {
            auto made = std::make_unique<ObservedQtView>();
            made->onRepaint = onRepaint;
            runningView = made.get();
            applicationDuringTheRun = QCoreApplication::instance();
            person.watch(made->window());
            return made;
        });
        ResultCode result = startAdjustment(&params, mode, englishTexts);
        runningView = nullptr;
        return result;
    }

    bool cameraTraffic() const { return std::ifstream(dir.file("trace.txt")).good(); }

    test::WorkDir dir;
    AdjustmentParams params = tool::StationSettings::defaults();
    // Valid during the run only.
    ObservedQtView* runningView = nullptr;
    // Given to the view of the next run.
    std::function<void(ObservedQtView&)> onRepaint;
    QCoreApplication* applicationDuringTheRun = nullptr;
};

TEST_F(QtWindowTest, ControlsOfTheTemplate)
{
    QtProgressView view;
    QtProgressWindow& window = view.window();
    const DialogUnits& units = window.units();

    QFont font = window.font();
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(font.family(), DialogFont::chooseFamily(DialogFont::installedFamilies()));
    EXPECT_EQ(units.baseHeight(), QFontMetrics(font).height());
    EXPECT_EQ(window.size(), units.toPixels(356, 270));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the frame is not resizable";

    struct ControlCase {
        QWidget* control;
        const char* name;
        int id;
        QRect units;
    };
    const ControlCase controls[] = {
        {&window.processLine(), "processLine", 1028, QRect(7, 4, 342, 10)},
        {&window.progressBar(), "progressBar", 1056, QRect(7, 17, 342, 12)},
        {&window.log(), "logText", 1032, QRect(7, 31, 342, 208)},
        {&window.endButton(), "endButton", 2, QRect(7, 243, 342, 20)},
    };
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(c.control->property("controlId").toInt(), c.id);
        EXPECT_EQ(c.control->geometry(), units.toPixels(c.units.x(), c.units.y(), c.units.width(), c.units.height()));
        EXPECT_EQ(c.control->font(), font);
    }

    EXPECT_EQ(window.processLine().text(), "Process");
    EXPECT_EQ(window.processLine().textFormat(), Qt::PlainText);
    EXPECT_TRUE(window.processLine().alignment() & Qt::AlignLeft);
    EXPECT_EQ(window.progressBar().minimum(), 0);
    EXPECT_EQ(window.progressBar().maximum(), 100);
    EXPECT_FALSE(window.progressBar().isTextVisible());
    EXPECT_TRUE(window.log().isReadOnly());
    EXPECT_EQ(window.log().lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(window.log().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(window.log().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(window.log().frameShape(), QFrame::NoFrame);
    EXPECT_EQ(window.endButton().text(), "END");
    EXPECT_FALSE(window.endButton().autoDefault()) << "Enter is the window's default command, not END";
    EXPECT_FALSE(window.endButton().isDefault());

    Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.isModal());
    ASSERT_FALSE(window.windowIcon().isNull());
    QImage icon = window.windowIcon().pixmap(32, 32).toImage();
    EXPECT_NE(icon.pixelColor(16, 19), icon.pixelColor(1, 1)) << "the icon is drawn";
}

TEST_F(QtWindowTest, ControlsTakeTheWindowsTexts)
{
    QtProgressView view;
    QtProgressWindow& window = view.window();

    view.setCaption("T740 ImageAdjustment software");
    EXPECT_EQ(window.windowTitle(), "T740 ImageAdjustment software");
    view.setProcessLine("1.黒点補正  エラー発生");
    EXPECT_EQ(window.processLine().text(), QStringLiteral("1.黒点補正  エラー発生"));
    // The label shows outside text as it is, never as markup.
    view.setProcessLine("<b>x</b>");
    EXPECT_EQ(window.processLine().text(), "<b>x</b>");

    struct PositionCase {
        int position;
        int shown;
    };
    for (PositionCase c : {PositionCase{40, 40}, {100, 100}, {130, 100}, {-5, 0}}) {
        view.setProgressPosition(c.position);
        EXPECT_EQ(window.progressBar().value(), c.shown) << c.position;
    }

    // The log grows by appends, is replaced by any other text, and counts
    // its lines as the edit control does.
    struct LogCase {
        std::string text;
        int lines;
    };
    const LogCase logs[] = {
        {"", 1},
        {"\r\n Pixel defective compensation 1\r\n", 3},
        {"\r\n Pixel defective compensation 1\r\n 黒点 12\r", 4},
        {"\r\n Pixel defective compensation 1\r\n 黒点 12\r\n", 4},
        {"\r\n Pixel defective compensation 1\r\n 黒点 12\r\n(1, 2)", 4},
        {"other\r\n", 2},
        {"", 1},
    };
    for (const LogCase& c : logs) {
        SCOPED_TRACE(c.text);
        view.setLogText(c.text);
        EXPECT_EQ(window.log().toPlainText(), plain(c.text).replace('\r', '\n'));
        EXPECT_EQ(view.logLineCount(), c.lines);
    }

    view.setEndEnabled(false);
    EXPECT_FALSE(window.endButton().isEnabled());
    view.setEndEnabled(true);
    EXPECT_TRUE(window.endButton().isEnabled());
}

// A whole compensation 1 against the simulated camera, in both languages,
// as the window showed it at every forced repaint; END pressed afterwards.
TEST_F(QtWindowTest, WholeRunAsTheWindowShowsIt)
{
    struct LanguageCase {
        int32_t englishTexts;
        QString processLine;
    };
    const LanguageCase cases[] = {
        {1, "1.BLACK POINT  FINISHED WITH NO ERROR."},
        {0, QStringLiteral("1.黒点補正  エラーなしで終了.")},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.englishTexts);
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
        test::FakeClock clock;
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
}

struct OperatorCase {
    Action action;
    bool beforeTimer;
    ResultCode result;
};

// END, Esc, Enter and the close box end the window, after the run with its
// result, before the first tick without any camera traffic.
TEST_F(QtWindowTest, OperatorEndsTheWindow)
{
    const OperatorCase cases[] = {
        {Action::ClickEnd, false, 1},
        {Action::Escape, false, 1},
        {Action::Enter, false, 1},
        {Action::Close, false, 1},
        {Action::ClickEnd, true, RESULT_NOT_RUN},
        {Action::Escape, true, RESULT_NOT_RUN},
        {Action::Enter, true, RESULT_NOT_RUN},
        {Action::Close, true, RESULT_NOT_RUN},
    };
    params.stepMask = 0;
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << actionName(c.action) << (c.beforeTimer ? " before the tick" : " after the run"));
        std::remove(dir.file("trace.txt").c_str());
        std::unique_ptr<test::FakeClock> clock =
            c.beforeTimer ? std::make_unique<SlowTimerClock>() : std::make_unique<test::FakeClock>();
        Operator person(c.action, c.beforeTimer);
        EXPECT_EQ(run(person, 2), c.result);
        EXPECT_TRUE(person.acted());
        EXPECT_EQ(cameraTraffic(), !c.beforeTimer);
        EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the view's application object is gone with it";
    }
}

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
    test::FakeClock clock;
    ResultCode result = startAdjustment(&params, 0, 1);

    EXPECT_EQ(result, 1) << "the run went on to its end";
    EXPECT_GT(repaintsInAll, 10u);
    ASSERT_EQ(escapesAfterRepaint.size(), 1u);
    EXPECT_EQ(escapesAfterRepaint[0], repaintsInAll) << "delivered after the run's last repaint";
    EXPECT_TRUE(endEnabledAtEscape);
    EXPECT_FALSE(shownAfterTheRun) << "the Esc ended the window";
}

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
    test::FakeClock clock;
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
    test::FakeClock clock;
    EXPECT_EQ(run(person), 17008);

    ASSERT_EQ(person.boxes().size(), 1u);
    const Operator::BoxSeen& box = person.boxes()[0];
    EXPECT_EQ(box.text, "STD.DAT file not found.");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_TRUE(box.modal);
    EXPECT_FALSE(box.endEnabled) << "shown during the run";
    EXPECT_TRUE(logAfterRun.endsWith("\n*** Error Code = [17008] Get PC Memory Error ***\n")) << logAfterRun.toStdString();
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
        test::FakeClock clock;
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

// ---------------------------------------------------------------- Xvfb

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Starts /bin/sh -c command with this environment; -1 when it cannot.
pid_t startShell(const std::string& command)
{
    pid_t pid = -1;
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    char* arguments[] = {shell.data(), flag.data(), const_cast<char*>(command.c_str()), nullptr};
    if (posix_spawn(&pid, shell.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return -1;
    return pid;
}

int waitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Blocks until a file of dir contains part, woken by the writes to the
// directory; the bound only ends a test whose program stops writing.
bool waitForFileText(const test::WorkDir& dir, const std::string& name, const std::string& part)
{
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_WRITE | IN_MODIFY);
    std::string seen;
    bool found = false;
    while (!found) {
        std::ifstream file(dir.file(name), std::ios::binary);
        file.seekg(static_cast<std::streamoff>(seen.size()));
        std::size_t from = seen.size() > part.size() ? seen.size() - part.size() : 0;
        seen.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        found = seen.find(part, from) != std::string::npos;
        if (found)
            break;
        pollfd ready{watch, POLLIN, 0};
        char events[4096];
        if (poll(&ready, 1, 60'000) <= 0 || read(watch, events, sizeof events) < 0)
            break;
    }
    close(watch);
    return found;
}

double greyVariance(const QImage& image, const QRect& area)
{
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            double grey = qGray(image.pixel(x, y));
            sum += grey;
            squares += grey * grey;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    double mean = sum / count;
    return squares / count - mean * mean;
}

std::string artefactPath(const std::string& name)
{
    QDir().mkpath(PIXADJ_BUILD_DIR "/artefacts");
    return PIXADJ_BUILD_DIR "/artefacts/" + name;
}

// Runs the tests below in a copy of this program under Xvfb.
TEST(QtUnderDisplay, RunUnderXvfb)
{
    if (underXvfb())
        GTEST_SKIP() << "already under Xvfb";
    std::string xvfbRun = findProgram("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    test::WorkDir dir;
    // Qt on X11 leaves a block of libdbus behind at exit (its look for a
    // session bus); a sanitizer build must not count it as ours.
    dir.write("leaks.supp", "leak:libdbus-1.so\n");
    std::string leakOptions = "suppressions=" + dir.file("leaks.supp");
    if (const char* options = std::getenv("LSAN_OPTIONS"); options && *options)
        leakOptions = std::string(options) + ":" + leakOptions;
    std::string command = "env -u QT_QPA_PLATFORM LSAN_OPTIONS='" + leakOptions + "' " + std::string(UNDER_XVFB) +
                          "=1 '" + xvfbRun +
                          "' -a -s '-screen 0 1280x1024x24' /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter='QtXvfb.*' > '" + dir.file("output.txt") + "' 2>&1";
    pid_t pid = startShell(command);
    ASSERT_GT(pid, 0);
    int status = waitForExit(pid);
    std::string output = readFile(dir.file("output.txt"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(contains(output, "[  PASSED  ]")) << output;
    // Show which of them skipped, and why.
    if (contains(output, "[  SKIPPED ]"))
        std::printf("%s", output.c_str());
}

class QtXvfb : public QtWindowTest {
protected:
    void SetUp() override
    {
        if (!underXvfb())
            GTEST_SKIP() << "runs under Xvfb, from QtUnderDisplay.RunUnderXvfb";
        QtWindowTest::SetUp();
    }
};

// The window at the end of a run, as the X server shows it, in English and
// in Japanese; the Japanese texts drawn with a font that has their glyphs.
// Halfway through the run the screen shows the bar at half its length: the
// forced repaints reach the display while no event is handled.
TEST_F(QtXvfb, ScreenshotsOfAFinishedRun)
{
    struct ScreenshotCase {
        int32_t englishTexts;
        const char* file;
        const char* halfwayFile;
    };
    // The main job's camera, whose defects fill the log.
    EnvironmentValue scenario("PIXADJ_SIM_SCENARIO", PIXADJ_SOURCE_DIR "/examples/scenarios/defects.toml");
    const ScreenshotCase cases[] = {
        {1, "qt-progress-en.png", "qt-progress-halfway-en.png"},
        {0, "qt-progress-ja.png", "qt-progress-halfway-ja.png"},
    };
    for (const ScreenshotCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::remove(dir.file("camera.state").c_str());
        Operator person(Action::ClickEnd, false);
        QImage halfway;
        QRect bar;
        onRepaint = [&](ObservedQtView& observed) {
            if (!halfway.isNull() || observed.repaints.back().progressValue != 50)
                return;
            QtProgressWindow& window = observed.window();
            halfway = window.screen()->grabWindow(window.winId()).toImage();
            bar = window.progressBar().geometry();
        };
        QImage shot;
        QRect processArea;
        QRect logArea;
        QString familyShown;
        QString chosenFamily;
        QString missingGlyphs;
        int japanese = 0;
        person.afterRun = [&](QtProgressWindow& window) {
            // Paints END's enabled look, which the loop would do next.
            window.repaint();
            shot = window.screen()->grabWindow(window.winId()).toImage();
            processArea = window.processLine().geometry();
            logArea = window.log().geometry();
            const QFont& font = window.processLine().font();
            familyShown = QFontInfo(font).family();
            chosenFamily = DialogFont::chooseFamily(DialogFont::installedFamilies());
            QRawFont raw = QRawFont::fromFont(font);
            for (QChar character : window.processLine().text()) {
                if (character.unicode() < 0x80)
                    continue;
                ++japanese;
                if (!raw.isValid() || !raw.supportsCharacter(character))
                    missingGlyphs += character;
            }
        };
        test::FakeClock clock;
        ASSERT_EQ(run(person, 0, c.englishTexts), 1);

        ASSERT_FALSE(shot.isNull());
        std::string path = artefactPath(c.file);
        EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
        EXPECT_GT(greyVariance(shot, shot.rect()), 100.0) << "a blank window";
        EXPECT_GT(greyVariance(shot, processArea), 100.0) << "no process line drawn";
        EXPECT_GT(greyVariance(shot, logArea.adjusted(4, 4, -24, -4)), 100.0) << "no log drawn";
        EXPECT_EQ(familyShown, chosenFamily);
        EXPECT_EQ(japanese > 0, c.englishTexts == 0);
        EXPECT_EQ(missingGlyphs, QString()) << "no glyphs in " << familyShown.toStdString() << " for "
                                            << missingGlyphs.toStdString();

        ASSERT_FALSE(halfway.isNull());
        EXPECT_TRUE(halfway.save(QString::fromStdString(artefactPath(c.halfwayFile))));
        int y = bar.center().y();
        QRgb quarter = halfway.pixel(bar.left() + bar.width() / 4, y);
        QRgb threeQuarters = halfway.pixel(bar.left() + bar.width() * 3 / 4, y);
        EXPECT_GT(std::abs(qGray(quarter) - qGray(threeQuarters)), 20) << "the bar is not drawn at half";
        EXPECT_EQ(shot.pixel(bar.left() + bar.width() / 4, y), quarter) << "the filled part looks alike";
        EXPECT_EQ(shot.pixel(bar.left() + bar.width() * 3 / 4, y), quarter) << "the whole bar is filled";
    }
}

// pixadj run with the Qt window: it shows the dialog, runs, shows the
// outcome and returns the code once END is clicked.
TEST_F(QtXvfb, CommandEndsWhenEndIsClicked)
{
    std::string xdotool = findProgram("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    // Where END is: the window's font gives its units.
    QRect end;
    {
        int argc = 1;
        char name[] = "test";
        char* argv[] = {name, nullptr};
        QApplication metrics(argc, argv);
        end = DialogUnits::ofFont(DialogFont::make()).toPixels(7, 243, 342, 20);
    }
    std::string command = "cd '" + dir.path() + "' && PIXADJ_UI=qt PIXADJ_TIME_SCALE=0 exec '" PIXADJ_BUILD_DIR
                          "/pixadj' run --driver sim --mode 0 --lang en > output.txt 2>&1";
    pid_t pid = startShell(command);
    ASSERT_GT(pid, 0);

    // The driver closed: the run is in its report, and a click now is
    // taken once END is enabled again.
    bool ran = waitForFileText(dir, "trace.txt", "cmd=7 ");
    std::string click = "'" + xdotool + "' search --name '^T740 ImageAdjustment software$' mousemove --window %1 " +
                        std::to_string(end.center().x()) + " " + std::to_string(end.center().y()) + " click 1";
    pid_t clicker = ran ? startShell(click) : -1;
    EXPECT_TRUE(ran) << readFile(dir.file("output.txt"));
    EXPECT_EQ(clicker > 0 ? waitForExit(clicker) : -1, 0);
    if (!ran || clicker <= 0)
        kill(pid, SIGTERM);
    int status = waitForExit(pid);

    std::string output = readFile(dir.file("output.txt"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(contains(output, "Result: 1 No Error\n")) << output;
}

} // namespace
} // namespace pixadj

#else

TEST(QtProgressView, NeedsQt)
{
    GTEST_SKIP() << "this build has no Qt";
}

#endif
