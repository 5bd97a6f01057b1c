#pragma once

#include <memory>
#include <string>

#include "defect/WindowRefresher.h"
#include "platform/ResultCode.h"
#include "ui/ProgressViewEvents.h"

namespace pixadj {

class ProgressView;

inline constexpr int PROGRESS_TIMER_ID = 1212;
inline constexpr int PROGRESS_TIMER_MS = 200;

// The modal progress window and the step sequencer it drives: a one-shot
// timer started when the window opens runs the whole sequence once; the
// operator then closes the window with END. Owns its texts and its view.
class ProgressDialog : public ProgressViewEvents, public WindowRefresher {
public:
    // The result of a window that ends before its run has started (the
    // camera link could not be created, or END within the first 200 ms).
    static constexpr ResultCode NOT_RUN_RESULT = 0;

    explicit ProgressDialog(std::unique_ptr<ProgressView> view);
    ~ProgressDialog() override;

    // Shows the window modally; returns when it is closed.
    void runModal();

    ResultCode result = NOT_RUN_RESULT;
    std::string logText;
    std::string processLine;

    // Steps of the run.
    void runAdjustment();
    ResultCode runSequence();
    ResultCode openCameraLink();
    ResultCode checkCameraBody();
    ResultCode compensation1Step();
    ResultCode compensation2Step();
    void reportOutcome();
    void releaseCameraLink();

    // Copies logText and processLine into their controls.
    void updateControls();

    // WindowRefresher: update the controls, then invalidate, erase and
    // repaint the whole window at once.
    void refreshNow() override;

    // ProgressViewEvents.
    void onInitDialog() override;
    void onTimer(int timerId) override;
    void onPaint() override;
    void onCancel() override;
    void onDefaultCommand() override;
    void onCloseRequest() override;

    ProgressView& view() { return *view_; }

private:
    std::unique_ptr<ProgressView> view_;
    bool endEnabled_ = true;
    bool driverBound_ = false;
};

} // namespace pixadj
