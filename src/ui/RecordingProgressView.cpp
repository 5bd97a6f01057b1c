#include "ui/RecordingProgressView.h"

#include <string>

#include "platform/Environment.h"
#include "ui/ProgressViewEvents.h"

namespace pixadj {

namespace {

struct NamedScript {
    std::string_view name;
    RecordingScript script;
};

constexpr NamedScript NAMED_SCRIPTS[] = {
    {"end-after-run", {ViewRecording::Key::End, false}},
    {"enter-after-run", {ViewRecording::Key::Enter, false}},
    {"close-after-run", {ViewRecording::Key::Close, false}},
    {"end-before-timer", {ViewRecording::Key::End, true}},
    {"enter-before-timer", {ViewRecording::Key::Enter, true}},
    {"close-before-timer", {ViewRecording::Key::Close, true}},
};

} // namespace

std::optional<RecordingScript> RecordingScript::parse(std::string_view name)
{
    for (const NamedScript& named : NAMED_SCRIPTS) {
        if (named.name == name)
            return named.script;
    }
    return std::nullopt;
}

std::string RecordingScript::names()
{
    std::string joined;
    for (const NamedScript& named : NAMED_SCRIPTS)
        joined += std::string(joined.empty() ? "" : ", ") + std::string(named.name);
    return joined;
}

RecordingProgressView::RecordingProgressView(std::shared_ptr<ViewRecording> recording, RecordingScript script)
    : recording_(std::move(recording)), script_(script)
{
}

RecordingProgressView::~RecordingProgressView()
{
    // The recording may outlive the view; the file does not.
    if (file_)
        recording_->writeTo(nullptr);
}

std::unique_ptr<RecordingProgressView> RecordingProgressView::fromEnvironment()
{
    RecordingScript script;
    if (const std::string name = Environment::value("PIXADJ_UI_SCRIPT"); !name.empty()) {
        if (std::optional<RecordingScript> parsed = RecordingScript::parse(name))
            script = *parsed;
        else
            std::fprintf(stderr, "pixadj: unknown PIXADJ_UI_SCRIPT '%s'; pressing END after the run\n", name.c_str());
    }
    auto view = std::make_unique<RecordingProgressView>(std::make_shared<ViewRecording>(), script);
    if (const std::string path = Environment::value("PIXADJ_UI_RECORD"); !path.empty()) {
        // Binary: the recording reads the same on every system (no CR added).
        view->file_.reset(std::fopen(path.c_str(), "ab"));
        if (view->file_)
            view->recording_->writeTo(view->file_.get());
        else
            std::fprintf(stderr, "pixadj: cannot append the recording to '%s'\n", path.c_str());
    }
    return view;
}

std::string RecordingProgressView::runModal(ProgressViewEvents& events)
{
    events_ = &events;
    ended_ = false;
    closePosted_ = false;
    timers_.clear();
    bool pressed = false;

    events.onInitDialog();
    // Posted requests come before timer ticks, as queued messages do.
    while (!ended_) {
        if (closePosted_) {
            closePosted_ = false;
            events.onCloseRequest();
        } else if (script_.beforeTimer && !pressed) {
            pressed = true;
            pressScriptedKey();
        } else if (!timers_.empty()) {
            int timerId = *timers_.begin();
            recording_->timer(ViewRecording::TimerAction::Tick, timerId);
            events.onTimer(timerId);
        } else {
            break;
        }
    }
    if (!ended_ && !pressed)
        pressScriptedKey();
    events_ = nullptr;
    return {};
}

void RecordingProgressView::pressScriptedKey()
{
    switch (script_.key) {
    case ViewRecording::Key::End:
        // A disabled button cannot be pressed.
        recording_->press(script_.key, recording_->endEnabled());
        if (recording_->endEnabled())
            events_->onCancel();
        return;
    case ViewRecording::Key::Enter:
        recording_->press(script_.key, true);
        events_->onDefaultCommand();
        return;
    case ViewRecording::Key::Close:
        recording_->press(script_.key, true);
        events_->onCloseRequest();
        return;
    }
}

void RecordingProgressView::endModal()
{
    ended_ = true;
    recording_->close();
}

void RecordingProgressView::startTimer(int timerId, int milliseconds)
{
    timers_.insert(timerId);
    recording_->timer(ViewRecording::TimerAction::Start, timerId, milliseconds);
}

void RecordingProgressView::killTimer(int timerId)
{
    timers_.erase(timerId);
    recording_->timer(ViewRecording::TimerAction::Kill, timerId);
}

void RecordingProgressView::postCloseRequest()
{
    closePosted_ = true;
}

void RecordingProgressView::setCaption(const std::string& caption)
{
    recording_->setCaption(caption);
}

void RecordingProgressView::setProcessLine(const std::string& text)
{
    recording_->setProcessLine(text);
}

void RecordingProgressView::setProgressRange(int minimum, int maximum)
{
    recording_->setProgressRange(minimum, maximum);
}

void RecordingProgressView::setProgressStep(int step)
{
    recording_->setProgressStep(step);
}

void RecordingProgressView::setProgressPosition(int position)
{
    recording_->setProgressPosition(position);
}

void RecordingProgressView::setLogText(const std::string& text)
{
    recording_->setLogText(text);
}

int RecordingProgressView::logLineCount() const
{
    return recording_->logLineCount();
}

void RecordingProgressView::scrollLog(int lines)
{
    recording_->scrollLog(lines);
}

void RecordingProgressView::setEndEnabled(bool enabled)
{
    recording_->setEndEnabled(enabled);
}

void RecordingProgressView::repaintNow(bool erase)
{
    if (events_)
        events_->onPaint();
    recording_->repaint(erase);
}

void RecordingProgressView::showMessageBox(const std::string& text, MessageIcon icon)
{
    recording_->messageBox(text, icon);
}

} // namespace pixadj
