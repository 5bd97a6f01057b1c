#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ui/ProgressView.h"
#include "ui/ViewRecording.h"

namespace pixadj {

// The operator's part in a recorded window: which key, and when.
struct RecordingScript {
    ViewRecording::Key key = ViewRecording::Key::End;
    bool beforeTimer = false;

    // One of the script names below; nullopt for another text.
    [[nodiscard]] static std::optional<RecordingScript> parse(std::string_view name);

    // The names, for messages: "end-after-run, enter-after-run, ...".
    static std::string names();
};

// The view backend of the tests: shows nothing, keeps everything in a
// ViewRecording, and plays the operator from a script: one key (END, Enter
// or a close request) pressed either before the first timer tick or after
// the run. Timers tick at once, without waiting.
//
// In-process, a test makes it with a shared recording that outlives the
// window (ViewFactory::setMaker). Through the module, PIXADJ_UI=recording
// selects it; PIXADJ_UI_RECORD names a file the recording is appended to (the
// format is in ViewRecording.h), and PIXADJ_UI_SCRIPT names the script:
// end-after-run (the default), enter-after-run, close-after-run,
// end-before-timer, enter-before-timer, close-before-timer.
class RecordingProgressView : public ProgressView {
public:
    explicit RecordingProgressView(std::shared_ptr<ViewRecording> recording, RecordingScript script = {});
    ~RecordingProgressView() override;

    // The view that PIXADJ_UI=recording selects, configured by
    // PIXADJ_UI_RECORD and PIXADJ_UI_SCRIPT.
    static std::unique_ptr<RecordingProgressView> fromEnvironment();

    // For tests that deliver a window's events themselves instead of through
    // runModal: repaints then run that window's paint handler.
    void attach(ProgressViewEvents& events) { events_ = &events; }

    const std::shared_ptr<ViewRecording>& recording() const { return recording_; }

    std::string runModal(ProgressViewEvents& events) override;
    void endModal() override;
    void startTimer(int timerId, int milliseconds) override;
    void killTimer(int timerId) override;
    void postCloseRequest() override;
    void setCaption(const std::string& caption) override;
    void setProcessLine(const std::string& text) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgressStep(int step) override;
    void setProgressPosition(int position) override;
    void setLogText(const std::string& text) override;
    int logLineCount() const override;
    void scrollLog(int lines) override;
    void setEndEnabled(bool enabled) override;
    void repaintNow(bool erase) override;
    void showMessageBox(const std::string& text, MessageIcon icon) override;

private:
    void pressScriptedKey();

    std::shared_ptr<ViewRecording> recording_;
    RecordingScript script_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
    ProgressViewEvents* events_ = nullptr;
    std::set<int> timers_;
    bool closePosted_ = false;
    bool ended_ = false;
};

} // namespace pixadj
