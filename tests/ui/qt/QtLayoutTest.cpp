// The Qt view's window laid out from the dialog template: dialog units,
// the font, which display Qt finds, the controls and their texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QRect>

#include "support/EnvironmentValue.h"
#include "support/ProcessMaps.h"
#include "ui/ConsoleProgressView.h"
#include "ui/ViewFactory.h"
#include "ui/linux/X11Display.h"
#include "ui/qt/DialogFont.h"
#include "ui/qt/DialogUnits.h"
#include "ui/qt/QtProgressView.h"
#include "ui/qt/QtProgressWindow.h"
#include "ui/qt/QtViewMaker.h"

#include "QtWindowTest.h"

namespace pixadj::test {
namespace {

// An X server socket of our own in the abstract namespace, so that a display
// number can be reached without a server behind it. Tests that run at once
// (and other checkouts' runs) each take the first free number of a range.
class ListeningDisplay {
public:
    // Tries numbers from 64000 to 64899 and stops at the first that binds. If none does, the
    // display name stays empty and listening() is false, which the tests assert before they use
    // the name.
    ListeningDisplay()
    {
        for (int number = FIRST_NUMBER; number < FIRST_NUMBER + NUMBERS && !listening(); ++number) {
            if (bindNumber(number))
                display_ = ":" + std::to_string(number);
        }
    }
    ~ListeningDisplay()
    {
        // Closing is the whole cleanup: an abstract name disappears with its socket, so there is
        // no file to remove.
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    // A copy would close the same descriptor a second time.
    ListeningDisplay(const ListeningDisplay&) = delete;
    ListeningDisplay& operator=(const ListeningDisplay&) = delete;

    bool listening() const { return !display_.empty(); }
    // The display name of the socket, ":N".
    const std::string& display() const { return display_; }

private:
    static constexpr int FIRST_NUMBER = 64000;
    static constexpr int NUMBERS = 900;

    bool bindNumber(int number)
    {
        // The leading zero byte puts the name in the abstract namespace. With a five-digit number
        // the path has 1 + 16 + 5 = 22 bytes, well within sun_path.
        std::string path = std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        // Created on the first attempt and reused afterwards, as a bind refused because the name
        // is taken leaves the socket unbound.
        if (descriptor_ < 0)
            descriptor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // In the abstract namespace the length is part of the name. Passing sizeof(address) would
        // include the trailing zero bytes and bind a different name from the one a client looks
        // for.
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
        // Nothing ever accepts. A client's connect still succeeds while the backlog has room,
        // which is enough to make the display look reachable.
        return descriptor_ >= 0 && bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
               listen(descriptor_, 4) == 0;
    }

    int descriptor_ = -1;
    std::string display_;
};

// Outside the range above: nothing listens there.
constexpr const char* UNREACHABLE_DISPLAY = ":64999";

// ---------------------------------------------------------------- layout

struct UnitsCase {
    int baseWidth, baseHeight;
    int x, y, width, height;
    QRect pixels;
};

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height. With 8 x 16, 356 x 270 units give 356 * 8 / 4 = 712 by 270 * 16 / 8 = 540 pixels.
// Position and size are rounded separately, so 7 units at base width 6 become 10.5 and then 11.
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
        // The size-only overload has to round as the rectangle does, because the window is sized
        // with one and its controls are placed with the other.
        EXPECT_EQ(units.toPixels(c.width, c.height), c.pixels.size());
    }
}

// The two flags of a family say whether it is Japanese and whether it is fixed-pitch. An empty
// chosen name means that no family suits.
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
    // Known names come before flags: IPAGothic is chosen although it is not marked fixed-pitch
    // here. Where several families compete, the expected one is not first in its list, so simply
    // taking the first would fail.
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
    // Has to live through the loop: its destructor closes the socket, and the listening names
    // below would become unreachable.
    ListeningDisplay server;
    ASSERT_TRUE(server.listening());
    const std::string& listening = server.display();
    // The false rows are an empty name, names without a usable number and a number nobody listens
    // on. The true rows add a screen suffix or a "unix" host to the listening number, and both
    // still lead to the same local socket.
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

// A null platform or display means the variable is unset during the case, not set to an empty
// text.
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
    // An application object left by an earlier test would change the question, since the answer
    // then depends on that object instead of the environment.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ListeningDisplay server;
    ASSERT_TRUE(server.listening());
    const std::string& listening = server.display();
    // Offscreen and minimal need no display. Without a platform name, or with xcb, DISPLAY must be
    // reachable. Wayland goes by WAYLAND_DISPLAY: a listening X display does not help it, and
    // "wayland-0" is enough without one.
    const PlatformCase cases[] = {
        {"offscreen", nullptr, nullptr, true},       {"minimal", nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, false},          {nullptr, UNREACHABLE_DISPLAY, nullptr, false},
        {nullptr, listening.c_str(), nullptr, true}, {"xcb", UNREACHABLE_DISPLAY, nullptr, false},
        {"xcb", listening.c_str(), nullptr, true},   {"wayland", listening.c_str(), nullptr, false},
        {"wayland", nullptr, "wayland-0", true},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.platform ? c.platform : "(no platform)") << " "
                                        << (c.display ? c.display : "(no display)"));
        // These three live for one pass of the loop, so a case cannot inherit a variable from the
        // one before, and the caller's values return at the end.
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
            // Without a display both choices must end at the console, even "qt", which asks for
            // the Qt view outright.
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
    // Qt keeps references to argc and argv, so they are declared before both application objects
    // and outlive them.
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    {
        // The inner block destroys this object before the QApplication is made, because a process
        // may have just one application object at a time.
        QCoreApplication host(argc, argv);
        EXPECT_FALSE(qtDisplayAvailable()) << "a QCoreApplication cannot show widgets";
    }
    QApplication host(argc, argv);
    EXPECT_TRUE(qtDisplayAvailable());
    // Starts as true, so the expectation below passes only if the thread really stored false. The
    // join comes before the read and also keeps the captured reference valid.
    bool fromAnotherThread = true;
    std::thread([&] { fromAnotherThread = qtDisplayAvailable(); }).join();
    EXPECT_FALSE(fromAnotherThread);

    // The factory's Qt view comes from the plugin (in plugins/ beside this
    // program, as beside the module in a build tree), made in the host's
    // application.
    EnvironmentValue choice("PIXADJ_UI", "qt");
    // Declared after the host application and so destroyed before it, as widgets must not outlive
    // their QApplication.
    std::unique_ptr<ProgressView> view = ViewFactory::create();
    EXPECT_EQ(dynamic_cast<ConsoleProgressView*>(view.get()), nullptr);
    EXPECT_TRUE(hasMapped("libpixadj-qt.so"));
    // The view must join the host's application object, not replace it with one of its own.
    EXPECT_EQ(QCoreApplication::instance(), &host);
}

// Gives the text as QPlainTextEdit returns it, with a single newline for a CR LF pair. A lone CR
// is kept, and the log check below converts it separately.
QString plain(const std::string& text)
{
    return QString::fromStdString(text).replace("\r\n", "\n");
}

TEST_F(QtWindowTest, ControlsOfTheTemplate)
{
    QtProgressView view;
    QtProgressWindow& window = view.window();
    const DialogUnits& units = window.units();

    QFont font = window.font();
    EXPECT_EQ(font.pointSize(), 12);
    // The family depends on the machine's fonts, so the expected name is worked out by the same
    // choice instead of being written down.
    EXPECT_EQ(font.family(), DialogFont::chooseFamily(DialogFont::installedFamilies()));
    // Ties the dialog units to the real font: every pixel size below follows from this height,
    // whichever font was found.
    EXPECT_EQ(units.baseHeight(), QFontMetrics(font).height());
    EXPECT_EQ(window.size(), units.toPixels(356, 270));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the frame is not resizable";

    struct ControlCase {
        QWidget* control;
        const char* name;
        int id;
        // In dialog units. The loop converts it with the window's own units, so the expected
        // geometry holds for any installed font.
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
    // Alignment is a set of flags that also holds the vertical part, so one bit is tested instead
    // of the whole value.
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
    // Compares a pixel near the middle with one at the corner. A blank or single-coloured icon
    // would fail, while the test stays free of exact colours.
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
    // QProgressBar ignores a value outside its range, so the view has to clamp first. The order
    // shows it: after 130 the bar stands at 100, and -5 must bring it down to 0 instead of leaving
    // it there.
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
    // The texts go to one view in turn, so each is judged against the log left by the one before.
    // The count is the line breaks plus one: two breaks give 3. The third text ends in a lone CR,
    // which already counts as a break, and the LF that completes the pair in the fourth must not
    // add another, so both give 4. "other" does not continue the old text and replaces it.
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
        // The pairs are turned into newlines first and the remaining lone CRs after them. In the
        // other order a CR LF pair would become two line breaks.
        EXPECT_EQ(window.log().toPlainText(), plain(c.text).replace('\r', '\n'));
        EXPECT_EQ(view.logLineCount(), c.lines);
    }

    view.setEndEnabled(false);
    EXPECT_FALSE(window.endButton().isEnabled());
    view.setEndEnabled(true);
    EXPECT_TRUE(window.endButton().isEnabled());
}

} // namespace
} // namespace pixadj::test
