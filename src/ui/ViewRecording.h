#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"

namespace pixadj {

// What the recording view saw of one progress window: every control change,
// every repaint (with what each control showed after its paint), every
// message box, every timer start, tick and kill, every key the script
// pressed, and whether the window ended.
//
// The same events can be written to a file as they happen (writeTo), one
// line each, UTF-8; the fields of a line are separated by one tab, and text
// fields escape backslash, tab, CR and LF as \\, \t, \r and \n:
//
//   window                        a new progress window begins (a file may
//                                 hold several, one per call of StartAdj)
//   caption <text>                window caption set
//   range <min> <max>             progress bar range
//   step <step>                   progress bar step
//   position <n>                  progress bar position set (directly or by paint)
//   process <text>                process line control set
//   log <text>                    log control set to a text that does not
//                                 extend its previous text
//   log+ <text>                   log control set to its previous text
//                                 followed by <text>
//   end <0|1>                     END enabled (1) or disabled (0)
//   scroll <lines>                log scrolled down by <lines>
//   repaint <erase 0|1>           a repaint ran; its paint handler is done
//   message <none|stop> <text>    a message box was shown and acknowledged
//   timer-start <id> <ms>
//   timer-tick <id>
//   timer-kill <id>
//   press <end|enter|close> <0|1> the script pressed a key (END, Enter) or
//                                 asked to close; 1 when it was delivered
//   closed                        the modal window ended
//
// A reader rebuilds a recording by replaying the lines through the
// recording operations below (tests/support/RecordingReader).
class ViewRecording {
public:
    // The state of the controls right after a repaint's paint handler.
    struct Repaint {
        bool erase = false;
        std::string processLine;
        int progressPosition = 0;
        bool endEnabled = false;
        // Topmost visible line of the log and the number of lines it holds.
        int firstVisibleLine = 0;
        int logLineCount = 1;

        // What the log control showed.
        std::string logText() const { return logStore->substr(0, logLength); }

        // The log texts of successive repaints share one store while the log
        // only grows, so that a long run is not kept once per repaint.
        std::shared_ptr<const std::string> logStore;
        std::size_t logLength = 0;
    };

    struct MessageBoxShown {
        std::string text;
        MessageIcon icon = MessageIcon::None;
        // Repaints recorded before the box was shown.
        std::size_t repaintsBefore = 0;
    };

    enum class TimerAction {
        Start,
        Tick,
        Kill
    };
    struct TimerEvent {
        TimerAction action = TimerAction::Start;
        int timerId = 0;
        int milliseconds = 0;
        std::size_t repaintsBefore = 0;
    };

    enum class Key {
        End,
        Enter,
        Close
    };
    struct Press {
        Key key = Key::End;
        bool delivered = false;
        std::size_t repaintsBefore = 0;
    };

    ViewRecording() = default;
    ViewRecording(const ViewRecording&) = delete;
    ViewRecording& operator=(const ViewRecording&) = delete;
    ViewRecording(ViewRecording&&) = default;
    ViewRecording& operator=(ViewRecording&&) = default;

    // Writes every later event to file (borrowed; null stops writing),
    // beginning with a "window" line.
    void writeTo(std::FILE* file);

    // Recording operations, in the order the view performs them.
    void setCaption(const std::string& caption);
    void setProgressRange(int minimum, int maximum);
    void setProgressStep(int step);
    void setProgressPosition(int position);
    void setProcessLine(const std::string& text);
    void setLogText(const std::string& text);
    void appendLogText(const std::string& tail);
    void setEndEnabled(bool enabled);
    void scrollLog(int lines);
    void repaint(bool erase);
    void messageBox(const std::string& text, MessageIcon icon);
    void timer(TimerAction action, int timerId, int milliseconds = 0);
    void press(Key key, bool delivered);
    void close();

    // The controls as they stand now.
    const std::string& caption() const { return caption_; }
    int progressMinimum() const { return progressMinimum_; }
    int progressMaximum() const { return progressMaximum_; }
    int progressStep() const { return progressStep_; }
    int progressPosition() const { return progressPosition_; }
    const std::string& processLine() const { return processLine_; }
    const std::string& logText() const { return *logText_; }
    bool endEnabled() const { return endEnabled_; }
    int firstVisibleLine() const { return firstVisibleLine_; }
    // Lines of the log control: its line breaks plus one, as an edit control
    // counts them (an empty log holds one line).
    int logLineCount() const { return logLineCount_; }

    // What happened, in order.
    const std::vector<Repaint>& repaints() const { return repaints_; }
    const std::vector<MessageBoxShown>& messageBoxes() const { return messageBoxes_; }
    const std::vector<TimerEvent>& timerEvents() const { return timerEvents_; }
    const std::vector<Press>& presses() const { return presses_; }
    bool closed() const { return closed_; }

    // Text field escaping of the file format.
    static std::string escape(std::string_view text);
    static std::string unescape(std::string_view text);

private:
    void write(std::string_view keyword, const std::string& fields = {});

    std::FILE* file_ = nullptr;

    std::string caption_;
    int progressMinimum_ = 0;
    int progressMaximum_ = 100;
    int progressStep_ = 10;
    int progressPosition_ = 0;
    std::string processLine_;
    std::shared_ptr<std::string> logText_ = std::make_shared<std::string>();
    // Kept as the log changes, so that a run of many log lines is recorded in
    // time linear in its log.
    int logLineCount_ = 1;
    bool endEnabled_ = true;
    int firstVisibleLine_ = 0;
    bool closed_ = false;

    std::vector<Repaint> repaints_;
    std::vector<MessageBoxShown> messageBoxes_;
    std::vector<TimerEvent> timerEvents_;
    std::vector<Press> presses_;
};

} // namespace pixadj
