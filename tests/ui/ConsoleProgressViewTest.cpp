/*
 * Runs the console view with its output caught in memory and compares the full text it prints.
 * CapturedOutput supplies the stream, and ScriptedWindow stands in for the dialog: the view calls
 * its handlers from runModal, and they call back into the view to set lines, start timers and end
 * the loop. FakeClock records the waits, so the tests can check the timer period. The last test
 * goes through startAdjustment instead, with the real dialog on a console view made by
 * ViewFactory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "entry/AdjustmentApp.h"
#include "entry/StartAdjustment.h"
#include "platform/Environment.h"
#include "support/FakeClock.h"
#include "support/ModuleState.h"
#include "support/WorkDir.h"
#include "ui/ConsoleProgressView.h"
#include "ui/ProgressViewEvents.h"
#include "ui/ViewFactory.h"

namespace pixadj {
namespace {

using test::moduleState;

// The view's output, caught in memory: no terminal behind it.
class CapturedOutput {
public:
    CapturedOutput() : stream_(open_memstream(&buffer_, &size_)) {}
    // The stream has to be closed before the buffer is freed, because fclose may still write to
    // it. The buffer comes from open_memstream and is released with free.
    ~CapturedOutput()
    {
        std::fclose(stream_);
        std::free(buffer_);
    }
    std::FILE* stream() const { return stream_; }
    std::string text()
    {
        // buffer_ and size_ are only brought up to date by a flush or a close. The caller gets a
        // copy, since later output may move the buffer.
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    // Both must stay declared before stream_: members are initialised in this order, and these
    // initialisers would otherwise wipe what open_memstream had stored.
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

// A window whose handlers are given by the test.
struct ScriptedWindow : ProgressViewEvents {
    // There is no default for init and tick, and calling an empty std::function throws. A test
    // sets init, and also tick if it starts a timer.
    std::function<void()> init;
    std::function<void(int)> tick;
    std::function<void()> paint = [] {};
    int cancels = 0;
    // Not owned; it must be set before any handler that ends the window can run.
    ProgressView* view = nullptr;

    void onInitDialog() override { init(); }
    void onTimer(int timerId) override { tick(timerId); }
    void onPaint() override { paint(); }
    void onCancel() override
    {
        ++cancels;
        view->endModal();
    }
    // Enter and a close request share the cancel path, so cancels counts every ending that came
    // through a handler.
    void onDefaultCommand() override { onCancel(); }
    void onCloseRequest() override { onCancel(); }
};

// Covers one timer tick with log pieces, a message box and a changed process line. A repaint with
// an unchanged position prints no second progress line, and a text without a line end comes out
// last, after [END].
TEST(ConsoleProgressView, PlainOutputInAPipe)
{
    test::FakeClock clock;
    CapturedOutput output;
    ConsoleProgressView view(stdin, output.stream());
    ScriptedWindow window;
    window.view = &view;
    int paintedPosition = 0;
    window.paint = [&] { view.setProgressPosition(paintedPosition); };
    window.init = [&] {
        view.setCaption("T740 ImageAdjustment software");
        view.setProgressRange(0, 100);
        view.setProcessLine("1.黒点補正 ");
        view.repaintNow(true);
        view.startTimer(1212, 200);
    };
    window.tick = [&](int timerId) {
        // Killed before the work, so the tick happens once and the clock sees a single wait of
        // 200.
        view.killTimer(timerId);
        view.setEndEnabled(false);
        // The log grows by published pieces; a line shows once it is whole,
        // and its CR LF becomes a line feed.
        view.setLogText("\r\n Pixel defective compensation 1\r\n[0] (10,2");
        paintedPosition = 10;
        view.repaintNow(true);
        view.repaintNow(true);
        view.setLogText("\r\n Pixel defective compensation 1\r\n[0] (10,20) = 3[LSB]\r\n");
        view.showMessageBox("Std File Error\r\nsecond line", MessageIcon::Stop);
        paintedPosition = 100;
        view.repaintNow(true);
        view.setProcessLine("1.黒点補正  エラー発生");
        view.setLogText("\r\n Pixel defective compensation 1\r\n[0] (10,20) = 3[LSB]\r\nno line end");
        // END can be pressed from here on; that press leads to onCancel, which ends the loop.
        view.setEndEnabled(true);
    };

    view.runModal(window);

    EXPECT_EQ(output.text(), "=== T740 ImageAdjustment software ===\n"
                             "Process: 1.黒点補正 \n"
                             "Progress: 0%\n"
                             "\n"
                             " Pixel defective compensation 1\n"
                             "Progress: 10%\n"
                             "[0] (10,20) = 3[LSB]\n"
                             "[STOP] Std File Error\n"
                             "second line\n"
                             "[OK]\n"
                             "Progress: 100%\n"
                             "Process: 1.黒点補正  エラー発生\n"
                             "[END]\n"
                             "no line end\n");
    EXPECT_EQ(window.cancels, 1);
    // The timer's period passed through the clock, once.
    EXPECT_EQ(clock.waits(), std::vector<uint32_t>{200});
}

// The empty text breaks the continuation, so "new line" is printed as a fresh log; the next text
// extends it and adds only "next". The line count is 3 because the empty line after the last line
// end counts too.
TEST(ConsoleProgressView, ALogGivenAnotherTextIsPrintedAgainFromItsStart)
{
    CapturedOutput output;
    ConsoleProgressView view(stdin, output.stream());
    view.setLogText("old line\r\n");
    view.setLogText("");
    view.setLogText("new line\r\n");
    view.setLogText("new line\r\nnext\r\n");
    EXPECT_EQ(output.text(), "old line\nnew line\nnext\n");
    EXPECT_EQ(view.logLineCount(), 3);
}

TEST(ConsoleProgressView, ModalLoopEnds)
{
    struct Case {
        const char* name;
        bool closeAtInit;
        bool endEnabledAtInit;
        int cancels;
    };
    // A posted close request is delivered; a window whose END can never be
    // enabled again does not hang the loop.
    const Case cases[] = {
        {"END pressed at once", false, true, 1},
        {"close request", true, true, 1},
        {"END never enabled", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        CapturedOutput output;
        ConsoleProgressView view(stdin, output.stream());
        ScriptedWindow window;
        window.view = &view;
        window.init = [&] {
            view.setEndEnabled(c.endEnabledAtInit);
            if (c.closeAtInit)
                view.postCloseRequest();
        };
        // No timer is started in these cases, so tick may stay empty and no wait may reach the
        // clock.
        view.runModal(window);
        EXPECT_EQ(window.cancels, c.cancels);
        EXPECT_TRUE(clock.waits().empty());
    }
}

// The whole window on the console, as `pixadj run` shows it in a pipe: no
// driver library can be bound from an empty driver directory.
TEST(ConsoleProgressView, WholeRunWithoutADriver)
{
    test::FakeClock clock;
    test::WorkDir dir;
    Environment::set("PIXADJ_DRIVER_DIR", dir.path());
    CapturedOutput output;
    // The maker holds a reference to output, so it must be taken back before output goes out of
    // scope.
    ViewFactory::setMaker([&] { return std::make_unique<ConsoleProgressView>(stdin, output.stream()); });
    AdjustmentParams params{};
    // The module state outlives a window, and a value left by another test would show in the
    // progress line.
    moduleState().progressPercent = 0;

    EXPECT_EQ(startAdjustment(&params, 0, 1), 100);

    ViewFactory::setMaker({});
    Environment::unset("PIXADJ_DRIVER_DIR");
    EXPECT_EQ(output.text(), "=== T740 ImageAdjustment software ===\n"
                             "Process: 1.BLACK POINT \n"
                             "Progress: 0%\n"
                             "\n"
                             "*** Error Code = [100] USB Comm. DLL Load Error ***\n"
                             "Process: 1.BLACK POINT  Error occured\n"
                             "[END]\n");
    EXPECT_EQ(clock.waits(), std::vector<uint32_t>{200});
}

} // namespace
} // namespace pixadj
