/*
 * Checks the progress dialog through a recording view that notes repaints, timer events, key
 * presses and message boxes. Some tests build a Window and call the dialog's methods one at a
 * time; others go through startAdjustment or runModal and let a script press the key that ends the
 * window. Both ways share the module state and the current AdjustmentApp, which outlive a window,
 * so the fixture sets them before each test. The dialog keeps its own texts, updateControls copies
 * them to the view, and a paint takes in the progress and the pending log text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/CameraLink.h"
#include "camera/RunRecord.h"
#include "entry/AdjustmentApp.h"
#include "entry/StartAdjustment.h"
#include "platform/Environment.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/ModuleState.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"
#include "ui/ProgressDialog.h"
#include "ui/RecordingProgressView.h"
#include "ui/ViewFactory.h"

namespace pixadj {
namespace {

using test::moduleState;

using Key = ViewRecording::Key;
using TimerAction = ViewRecording::TimerAction;

// In-process windows with the recording view. The driver directory is an
// empty folder, so every run ends at once with 100: what is checked here is
// the window, not the camera.
class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Environment::set("PIXADJ_DRIVER_DIR", dir.path());
        // These objects are shared by the whole process, so each test starts them from known
        // values; some tests change the language or the progress.
        AdjustmentApp::current().englishTexts = 1;
        AdjustmentApp::current().titleText = "1.BLACK POINT ";
        moduleState().progressPercent = 0;
        moduleState().pendingLogText.clear();
    }
    void TearDown() override
    {
        // The maker made by run() would otherwise go on serving windows of later tests.
        ViewFactory::setMaker({});
        Environment::unset("PIXADJ_DRIVER_DIR");
    }

    // Runs StartAdj's steps in-process with a recording view playing script.
    std::shared_ptr<ViewRecording> run(int32_t mode, RecordingScript script = {}, ResultCode* result = nullptr)
    {
        // Shared between the view and the test: the view goes away with its window, but the
        // recording can still be read after the run.
        auto recording = std::make_shared<ViewRecording>();
        // Captures copies, because the maker stays installed after this function has returned and
        // its locals are gone.
        ViewFactory::setMaker([=] { return std::make_unique<RecordingProgressView>(recording, script); });
        ResultCode code = startAdjustment(&params, mode, 1);
        if (result)
            *result = code;
        return recording;
    }

    // A window whose events the test delivers itself.
    struct Window {
        std::shared_ptr<ViewRecording> recording = std::make_shared<ViewRecording>();
        // Not owned. The dialog owns the view, so this pointer is good only as long as the dialog
        // lives.
        RecordingProgressView* view;
        // Declared before dialog, so it is destroyed after it.
        RunRecord record;
        std::unique_ptr<ProgressDialog> dialog;

        Window()
        {
            auto made = std::make_unique<RecordingProgressView>(recording);
            // Taken before the move below, which leaves made empty.
            view = made.get();
            dialog = std::make_unique<ProgressDialog>(std::move(made), moduleState(), record,
                                                      AdjustmentApp::current().titleText,
                                                      AdjustmentApp::current().englishTexts);
            // These tests do not call runModal, so the view is given its event receiver by hand.
            view->attach(*dialog);
        }
    };

    test::FakeClock clock;
    test::WorkDir dir;
    AdjustmentParams params{};
};

TEST_F(ProgressDialogTest, InitialisationShowsTheTitleAndStartsTheTimer)
{
    Window window;
    window.dialog->onInitDialog();
    const ViewRecording& shown = *window.recording;

    EXPECT_EQ(shown.caption(), "T740 ImageAdjustment software");
    EXPECT_EQ(shown.progressMinimum(), 0);
    EXPECT_EQ(shown.progressMaximum(), 100);
    EXPECT_EQ(shown.progressStep(), 10);
    ASSERT_EQ(shown.repaints().size(), 1u);
    EXPECT_EQ(shown.repaints()[0].processLine, "1.BLACK POINT ");
    EXPECT_TRUE(shown.repaints()[0].endEnabled);
    ASSERT_EQ(shown.timerEvents().size(), 1u);
    EXPECT_EQ(shown.timerEvents()[0].action, TimerAction::Start);
    EXPECT_EQ(shown.timerEvents()[0].timerId, 1212);
    EXPECT_EQ(shown.timerEvents()[0].milliseconds, 200);
    // The camera link exists from initialisation until the window ends; cancelling gives it up.
    EXPECT_NE(moduleState().cameraLink, nullptr);

    window.dialog->onCancel();
    EXPECT_EQ(moduleState().cameraLink, nullptr);
    EXPECT_TRUE(shown.closed());
}

TEST_F(ProgressDialogTest, PaintShowsProgressPercentWhateverWasSetOnTheBar)
{
    Window window;
    moduleState().progressPercent = 40;
    // The paint is to overwrite this 5 with the 40 from the module state.
    window.view->setProgressPosition(5);
    window.dialog->refreshNow();
    EXPECT_EQ(window.recording->repaints().back().progressPosition, 40);
    EXPECT_TRUE(window.recording->repaints().back().erase);
}

// Follows a log text in two steps: a paint appends the pending text to logText, and the next
// updateControls copies logText into the control. The control is therefore one update behind.
TEST_F(ProgressDialogTest, PendingLogTextReachesTheLogAtTheNextUpdate)
{
    Window window;
    window.dialog->logText = "first\r\n";
    window.dialog->updateControls();
    moduleState().pendingLogText = "[0] (10,20) = 3[LSB]\r\n";

    window.dialog->refreshNow();
    // The paint leaves the pending text in place, so it is cleared here; another paint would
    // append it once more.
    moduleState().pendingLogText.clear();

    // The paint moved the text into the window's log, not yet into the control.
    EXPECT_EQ(window.dialog->logText, "first\r\n[0] (10,20) = 3[LSB]\r\n");
    EXPECT_EQ(window.recording->repaints().back().logText(), "first\r\n");

    window.dialog->updateControls();
    EXPECT_EQ(window.recording->logText(), "first\r\n[0] (10,20) = 3[LSB]\r\n");
}

TEST_F(ProgressDialogTest, PaintScrollsTheLogToItsEnd)
{
    Window window;
    window.dialog->logText = "a\r\nb\r\nc\r\nd\r\n";
    window.dialog->refreshNow();
    const ViewRecording::Repaint& shown = window.recording->repaints().back();
    EXPECT_EQ(shown.logLineCount, 5);
    EXPECT_EQ(shown.firstVisibleLine, 4);
}

// A result code and language, with the texts and the number of message boxes reportOutcome must
// produce from them.
struct Outcome {
    const char* name;
    ResultCode result;
    int32_t englishTexts;
    const char* processLine;
    const char* logAdded;
    int messageBoxes;
};

// Result 1 is the success and adds nothing to the log. The language changes the process line only;
// the log message is English in both. Code 99 has no text, which leaves two blanks before the
// stars, and it is the one case that also opens a message box.
const Outcome outcomes[] = {
    {"success in English", 1, 1, "1.BLACK POINT  FINISHED WITH NO ERROR.", "", 0},
    {"success in Japanese", 1, 0, "1.BLACK POINT  エラーなしで終了.", "", 0},
    {"count over in English", 17002, 1, "1.BLACK POINT  Error occured",
     "\r\n*** Error Code = [17002] Defect Count Over Error ***\r\n", 0},
    {"body flag in Japanese, message in English", 11007, 0, "1.BLACK POINT  エラー発生",
     "\r\n*** Error Code = [11007] God Body Error ***\r\n", 0},
    {"two blanks of 17003", 17003, 1, "1.BLACK POINT  Error occured",
     "\r\n*** Error Code = [17003] Defect Double Data  Error ***\r\n", 0},
    {"code outside the table", 99, 1, "1.BLACK POINT  Error occured", "\r\n*** Error Code = [99]  ***\r\n", 1},
};

// A new window for each case keeps the counts of repaints and message boxes from adding up over
// the loop.
TEST_F(ProgressDialogTest, OutcomeReport)
{
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        AdjustmentApp::current().englishTexts = outcome.englishTexts;
        Window window;
        // Message boxes go to the current handler. Without runModal the test has to name the view
        // itself, and it takes the name back before the window is destroyed.
        MessageBoxHandler::setCurrent(window.view);
        window.dialog->processLine = "1.BLACK POINT ";
        window.dialog->logText = "log\r\n";
        window.dialog->result = outcome.result;

        window.dialog->reportOutcome();
        MessageBoxHandler::setCurrent(nullptr);

        const ViewRecording& shown = *window.recording;
        EXPECT_EQ(window.dialog->processLine, outcome.processLine);
        EXPECT_EQ(shown.processLine(), outcome.processLine);
        EXPECT_EQ(shown.logText(), std::string("log\r\n") + outcome.logAdded);
        ASSERT_EQ(shown.repaints().size(), 1u);
        EXPECT_FALSE(shown.repaints()[0].erase);
        // Must stop on a wrong count, as the first message box is read below.
        ASSERT_EQ(shown.messageBoxes().size(), static_cast<std::size_t>(outcome.messageBoxes));
        if (outcome.messageBoxes) {
            EXPECT_EQ(shown.messageBoxes()[0].text, "Error Code = 99   Not Supported.");
            EXPECT_EQ(shown.messageBoxes()[0].icon, MessageIcon::Stop);
        }
    }
}

// Walks through a complete run that fails at loading the library. The 70 left in the module state
// is expected in every repaint, since this run ends before it makes progress of its own.
TEST_F(ProgressDialogTest, RunWithoutADriverLibrary)
{
    moduleState().progressPercent = 70;
    ResultCode result = 0;
    std::shared_ptr<ViewRecording> recording = run(0, {}, &result);
    const ViewRecording& shown = *recording;

    EXPECT_EQ(result, 100);
    EXPECT_EQ(shown.processLine(), "1.BLACK POINT  Error occured");
    EXPECT_EQ(shown.logText(), "\r\n*** Error Code = [100] USB Comm. DLL Load Error ***\r\n");
    EXPECT_TRUE(shown.messageBoxes().empty());
    EXPECT_EQ(moduleState().cameraLink, nullptr);

    // The timer ran the run once and was killed first.
    ASSERT_EQ(shown.timerEvents().size(), 3u);
    EXPECT_EQ(shown.timerEvents()[1].action, TimerAction::Tick);
    EXPECT_EQ(shown.timerEvents()[2].action, TimerAction::Kill);
    EXPECT_EQ(shown.timerEvents()[2].repaintsBefore, 1u);

    // Repaints: initialisation, the run's start, the report, the end.
    const std::vector<ViewRecording::Repaint>& repaints = shown.repaints();
    ASSERT_EQ(repaints.size(), 4u);
    EXPECT_TRUE(repaints[0].endEnabled);
    for (std::size_t i = 1; i < repaints.size(); ++i) {
        SCOPED_TRACE(i);
        // END is disabled from the first tick until the outcome is shown.
        EXPECT_FALSE(repaints[i].endEnabled);
        // The bar shows progressPercent after every paint, also after the
        // run set it to 0.
        EXPECT_EQ(repaints[i].progressPosition, 70);
    }
    EXPECT_EQ(repaints[1].logText(), "");
    EXPECT_EQ(repaints.back().logText(), shown.logText());
    EXPECT_EQ(repaints.back().firstVisibleLine, repaints.back().logLineCount - 1);
    // The last repaint still had END disabled, so it was enabled after that paint and before the
    // scripted press.
    EXPECT_TRUE(shown.endEnabled());
    ASSERT_EQ(shown.presses().size(), 1u);
    EXPECT_TRUE(shown.presses()[0].delivered);
    EXPECT_TRUE(shown.closed());
}

// The first run fails before any progress and leaves the 30 in the module state, so the second
// window must show it from the start, not 0.
TEST_F(ProgressDialogTest, SecondCallShowsThePreviousProgressFromItsFirstPaint)
{
    moduleState().progressPercent = 30;
    run(0);
    std::shared_ptr<ViewRecording> second = run(0);
    ASSERT_FALSE(second->repaints().empty());
    EXPECT_EQ(second->repaints().front().progressPosition, 30);
}

// A scripted key, and the result and repaint count it must lead to. The script's flag is true for
// a key pressed before the first tick. Such a window has painted only at initialisation, hence 1
// repaint; a complete failing run has 4.
struct Ending {
    const char* name;
    RecordingScript script;
    ResultCode result;
    std::size_t repaints;
};

// Before the first tick the run never starts and the result is the fixed
// NOT_RUN_RESULT; after the run each way ends with the run's result.
const Ending ENDINGS[] = {
    {"END before the timer", {Key::End, true}, RESULT_NOT_RUN, 1},
    {"Enter before the timer", {Key::Enter, true}, RESULT_NOT_RUN, 1},
    {"close before the timer", {Key::Close, true}, RESULT_NOT_RUN, 1},
    {"END after the run", {Key::End, false}, 100, 4},
    {"Enter after the run", {Key::Enter, false}, 100, 4},
    {"close after the run", {Key::Close, false}, 100, 4},
};

using ProgressDialogEnding = test::WithCase<ProgressDialogTest, Ending>;

// Each way out must close the window and give up the camera link, whether or not the run took
// place.
TEST_P(ProgressDialogEnding, EveryWayOfEndingTheWindow)
{
    const Ending& ending = GetParam();
    ResultCode result = -1;
    std::shared_ptr<ViewRecording> recording = run(0, ending.script, &result);
    EXPECT_EQ(result, ending.result);
    EXPECT_EQ(recording->repaints().size(), ending.repaints);
    EXPECT_TRUE(recording->closed());
    EXPECT_EQ(moduleState().cameraLink, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Operator, ProgressDialogEnding, ::testing::ValuesIn(ENDINGS), test::CaseName());

// A view that lets the operator's input through while the run repaints, as
// a message loop running during the run (a message box's) could.
class MeddlingView : public RecordingProgressView {
public:
    // The input is a pointer to a dialog method, so one class serves for END, Enter and close.
    MeddlingView(std::shared_ptr<ViewRecording> recording, void (ProgressDialog::*input)())
        : RecordingProgressView(std::move(recording)), input_(input)
    {
    }
    void repaintNow(bool erase) override
    {
        RecordingProgressView::repaintNow(erase);
        // END is disabled only while the run goes on, so the paint at initialisation passes
        // without input. The base class has recorded the repaint by now, and the handler is called
        // from inside the run's own repaint.
        if (!recording()->endEnabled() && dialog)
            (dialog->*input_)();
    }
    // Set after construction, because the dialog takes over the finished view and so cannot exist
    // before it. Until then the null pointer keeps the input off.
    ProgressDialog* dialog = nullptr;

private:
    void (ProgressDialog::*input_)();
};

struct Input {
    const char* name;
    void (ProgressDialog::*handler)();
};

const Input INPUTS[] = {
    {"END", &ProgressDialog::onCancel},
    {"Enter", &ProgressDialog::onDefaultCommand},
    {"close", &ProgressDialog::onCloseRequest},
};

using ProgressDialogInput = test::WithCase<ProgressDialogTest, Input>;

// Calls the handler at each repaint of the run and expects it to have no effect. If it were
// obeyed, the cancel path would give up the camera link while the run still needs it.
TEST_P(ProgressDialogInput, NoInputIsTakenWhileTheRunGoesOn)
{
    auto recording = std::make_shared<ViewRecording>();
    auto view = std::make_unique<MeddlingView>(recording, GetParam().handler);
    // Kept for setting the dialog pointer after the view has been moved into the dialog.
    MeddlingView* meddling = view.get();
    RunRecord record;
    ProgressDialog dialog(std::move(view), moduleState(), record, AdjustmentApp::current().titleText,
                          AdjustmentApp::current().englishTexts);
    meddling->dialog = &dialog;

    dialog.runModal();

    // The run kept its link object to the end and finished; only the
    // press after the run ended the window.
    EXPECT_EQ(dialog.result, 100);
    EXPECT_EQ(recording->processLine(), "1.BLACK POINT  Error occured");
    ASSERT_EQ(recording->presses().size(), 1u);
    // The press came after the last repaint, so nothing was painted once the window had been told
    // to end.
    EXPECT_EQ(recording->presses()[0].repaintsBefore, recording->repaints().size());
    EXPECT_TRUE(recording->closed());
    EXPECT_EQ(moduleState().cameraLink, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Operator, ProgressDialogInput, ::testing::ValuesIn(INPUTS), test::CaseName());

} // namespace
} // namespace pixadj
