#include "ui/ProgressDialog.h"

#include <cstdio>
#include <new>
#include <vector>

#include "camera/AdjustmentState.h"
#include "camera/CameraLink.h"
#include "camera/RunRecord.h"
#include "ovx/ptp.h"
#include "platform/Clock.h"
#include "platform/Diagnostic.h"
#include "platform/MessageBox.h"
#include "platform/TimerResolution.h"
#include "ui/ProcessLineTexts.h"
#include "ui/ProgressView.h"
#include "ui/ResultMessages.h"

namespace pixadj {

namespace {

constexpr uint16_t STEP_COMPENSATION_1 = 0x0008;
constexpr uint16_t STEP_COMPENSATION_2 = 0x0010;
constexpr uint8_t BODY_FLAG_NOT_ADJUSTABLE = 0x80;

// Makes a view the receiver of message boxes while it shows the window.
class MessageBoxScope {
public:
    explicit MessageBoxScope(MessageBoxHandler* handler) : previous_(MessageBoxHandler::current())
    {
        MessageBoxHandler::setCurrent(handler);
    }
    ~MessageBoxScope() { MessageBoxHandler::setCurrent(previous_); }
    MessageBoxScope(const MessageBoxScope&) = delete;
    MessageBoxScope& operator=(const MessageBoxScope&) = delete;

private:
    MessageBoxHandler* previous_;
};

} // namespace

ProgressDialog::ProgressDialog(std::unique_ptr<ProgressView> view, AdjustmentState& state, RunRecord& record,
                               std::string titleText, int32_t englishTexts)
    : view_(std::move(view))
    , state_(state)
    , record_(record)
    , titleText_(std::move(titleText))
    , englishTexts_(englishTexts)
{
}

// The link object never outlives its window, however the window ended.
ProgressDialog::~ProgressDialog()
{
    releaseCameraLink();
}

// A window that could not be shown ran nothing, and its result stays
// RESULT_NOT_RUN: the host learns why from the diagnostic line, and the
// record of the run carries it as its result's message.
void ProgressDialog::runModal()
{
    MessageBoxScope scope(view_.get());
    const std::string failure = view_->runModal(*this);
    if (failure.empty())
        return;
    writeDiagnostic(failure);
    record_.resultMessage = failure;
}

// Every handler runs inside the view's message loop, whose frames are the
// toolkit's or the system's: nothing thrown below (an allocation that
// failed, the only exception of the module's code) may unwind through them.

void ProgressDialog::onInitDialog()
{
    try {
        setUpWindow();
    } catch (...) {
        // The window cannot be set up: it ends before its run, as when the
        // link object cannot be made.
        view_->postCloseRequest();
    }
}

void ProgressDialog::setUpWindow()
{
    // The view shows icon 128 itself (the Qt window sets it as its icon).
    updateControls();
    view_->setCaption("T740 ImageAdjustment software");

    releaseCameraLink();
    state_.cameraLink.reset(new (std::nothrow) CameraLink());
    if (!state_.cameraLink) {
        showMessageBox("USB communication function was not able to be registered.\r\nPlease restart PC.",
                       MessageIcon::None);
        view_->postCloseRequest();
        return;
    }

    processLine = titleText_;
    view_->setProgressRange(0, 100);
    view_->setProgressStep(10);
    view_->setProgressPosition(0);
    updateControls();
    view_->repaintNow(true);
    view_->startTimer(PROGRESS_TIMER_ID, PROGRESS_TIMER_MS);
}

void ProgressDialog::onTimer(int timerId)
{
    view_->killTimer(timerId);
    try {
        runAdjustment();
    } catch (...) {
        // The outcome could not be shown: the link is closed all the same,
        // and the window ends with the run's result. END works again should
        // it stay.
        try {
            (void)state_.cameraLink->closeLink();
        } catch (...) {
            // The driver's own firewall answers; nothing more can be done.
        }
        endEnabled_ = true;
        view_->endModal();
    }
}

void ProgressDialog::runAdjustment()
{
    // The run's waits as long as they are asked, however the run ends.
    const TimerResolution timerResolution;
    try {
        endEnabled_ = false;
        view_->setEndEnabled(false);

        logText.clear();
        result = RESULT_OK;
        view_->setProgressPosition(0);
        state_.pendingLogText.clear();
        refreshNow();

        record_.ran = true;
        record_.startedAtMs = RecordedStep::wallClockMs();
        result = runSequence();
    } catch (...) {
        // The run ran out of memory: it ends as the engine's own failed
        // allocations end it, and the link is closed as after any run.
        result = RESULT_PC_MEMORY_ERROR;
    }

    view_->setProgressPosition(0);
    // The window is never without its link object during the run: close
    // requests wait until END is enabled again.
    CameraLink& link = *state_.cameraLink;
    // Leaving the system mode and closing the link are not reported.
    (void)RecordedStep::timed(record_.steps, "close camera link", [&] {
        if (driverBound_)
            (void)link.captureMode(false);
        return link.closeLink();
    });

    reportOutcome();
    record_.result = result;
    // Looked up without the message box that reportOutcome already showed.
    record_.resultMessage = std::string(findResultMessage(result).value_or(""));
    record_.processLine = processLine;
    record_.logText = logText;

    updateControls();
    view_->repaintNow(true);
    endEnabled_ = true;
    view_->setEndEnabled(true);
}

ResultCode ProgressDialog::runSequence()
{
    std::vector<RecordedStep>& steps = record_.steps;
    result = RecordedStep::timed(steps, "open camera link", [this] { return openCameraLink(); });
    state_.cameraLink->describe(record_.device);
    if (result != RESULT_OK)
        return result;
    result = RecordedStep::timed(steps, "check camera body", [this] { return checkCameraBody(); });
    if (result != RESULT_OK)
        return result;
    uint16_t stepMask = state_.stepMask;
    if (stepMask & STEP_COMPENSATION_1) {
        result = RecordedStep::timed(steps, "compensation 1", [this] { return compensation1Step(); });
        if (result != RESULT_OK)
            return result;
    }
    if (stepMask & STEP_COMPENSATION_2) {
        result = RecordedStep::timed(steps, "compensation 2", [this] { return compensation2Step(); });
        if (result != RESULT_OK)
            return result;
    }
    result = RESULT_OK;
    return result;
}

ResultCode ProgressDialog::openCameraLink()
{
    CameraLink& link = *state_.cameraLink;
    driverBound_ = false;
    (void)link.resetLink(); // forgets the driver state of an earlier run; cannot fail
    if (!link.bindDriver())
        return RESULT_DLL_LOAD_ERROR;
    driverBound_ = true;
    if (!link.findCamera())
        return RESULT_GET_DEVICE_INFO_ERROR;
    if (!link.openDevice())
        return RESULT_OPEN_SESSION_ERROR;
    if (!link.captureMode(true))
        return RESULT_SYSTEM_IN_ERROR;
    sleepMs(100);
    return RESULT_OK;
}

ResultCode ProgressDialog::checkCameraBody()
{
    uint8_t flag[2] = {};
    if (!state_.cameraLink->readCameraMemory(AREA_RAM_CONFIG, RAM_CONFIG_BODY_FLAG_ADDRESS, sizeof flag, flag))
        return RESULT_RAM_CONFIG_READ_ERROR;
    sleepMs(50);
    if (flag[0] & BODY_FLAG_NOT_ADJUSTABLE)
        return RESULT_GOD_BODY_ERROR;
    return RESULT_OK;
}

void ProgressDialog::reportOutcome()
{
    bool english = englishTexts_ != 0;
    processLine += outcomeText(result, english);
    if (result != RESULT_OK) {
        char code[24];
        std::snprintf(code, sizeof code, "[%d] ", result);
        logText += "\r\n*** Error Code = ";
        logText += code;
        logText += resultMessage(result);
        logText += " ***\r\n";
    }
    updateControls();
    view_->repaintNow(false);
}

void ProgressDialog::releaseCameraLink()
{
    state_.cameraLink.reset();
}

void ProgressDialog::updateControls()
{
    view_->setLogText(logText);
    view_->setProcessLine(processLine);
}

void ProgressDialog::refreshNow()
{
    updateControls();
    view_->repaintNow(true);
}

void ProgressDialog::onPaint()
{
    // No icon is drawn for a minimised window: the window is modal and is
    // not minimised.
    try {
        view_->setProgressPosition(static_cast<int>(state_.progressPercent));
        logText += state_.pendingLogText;
        view_->scrollLog(view_->logLineCount());
    } catch (...) {
        // Out of memory: this paint misses what it would have shown, and
        // the window paints on.
    }
}

// END (or Esc). Taking the data back from the controls changes nothing here:
// the log is read-only and the process line is static. The window takes no
// input while the run goes on (END is disabled then): its messages wait
// until the run ends, and the run keeps its link object.
void ProgressDialog::onCancel()
{
    if (!endEnabled_)
        return;
    releaseCameraLink();
    view_->endModal();
}

// Enter ends the window as END does.
void ProgressDialog::onDefaultCommand()
{
    onCancel();
}

// The system menu's close: the link object goes, and the dialog's default
// handling presses END, which does the same when END is enabled.
void ProgressDialog::onCloseRequest()
{
    onCancel();
}

} // namespace pixadj
