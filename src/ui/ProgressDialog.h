#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "defect/WindowRefresher.h"
#include "platform/ResultCode.h"
#include "ui/ProgressViewEvents.h"

namespace pixadj {

struct AdjustmentState;
struct RunRecord;
class ProgressView;

inline constexpr int PROGRESS_TIMER_ID = 1212;
inline constexpr int PROGRESS_TIMER_MS = 200;

// The modal progress window and the step sequencer it drives: a one-shot
// timer started when the window opens runs the whole sequence once; the
// operator then closes the window with END. Owns its texts and its view.
class ProgressDialog : public ProgressViewEvents, public WindowRefresher {
public:
    // state is borrowed: the module's state, lent to each step's engine;
    // record (borrowed) receives what the run did, for the run report.
    // titleText is the title of the selected compensation; englishTexts
    // non-zero selects the English texts, 0 the Japanese ones.
    ProgressDialog(std::unique_ptr<ProgressView> view, AdjustmentState& state, RunRecord& record, std::string titleText,
                   int32_t englishTexts);
    ~ProgressDialog() override;

    // Shows the window modally; returns when it is closed.
    void runModal();

    ResultCode result = RESULT_NOT_RUN;
    std::string logText;
    std::string processLine;

    // Steps of the run.
    void runAdjustment();
    [[nodiscard]] ResultCode runSequence();
    [[nodiscard]] ResultCode openCameraLink();
    [[nodiscard]] ResultCode checkCameraBody();
    [[nodiscard]] ResultCode compensation1Step();
    [[nodiscard]] ResultCode compensation2Step();
    void reportOutcome();
    void releaseCameraLink();

    // Copies logText and processLine into their controls.
    void updateControls();

    // WindowRefresher: update the controls, then invalidate, erase and
    // repaint the whole window at once.
    void refreshNow() override;

    // ProgressViewEvents. None lets an exception out into the view's loop:
    // a step that runs out of memory ends the run with 17008.
    void onInitDialog() override;
    void onTimer(int timerId) override;
    void onPaint() override;
    void onCancel() override;
    void onDefaultCommand() override;
    void onCloseRequest() override;

    ProgressView& view() { return *view_; }
    AdjustmentState& state() { return state_; }
    RunRecord& record() { return record_; }

private:
    // onInitDialog's work: texts, the link object, the run's timer.
    void setUpWindow();

    std::unique_ptr<ProgressView> view_;
    AdjustmentState& state_;
    RunRecord& record_;
    const std::string titleText_;
    const int32_t englishTexts_;
    bool endEnabled_ = true;
    bool driverBound_ = false;
};

} // namespace pixadj
