#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "ui/ProgressView.h"

namespace pixadj {

// The terminal view of the progress window. It prints the caption and every
// new process line, streams the log's new lines as they reach the log control
// (CR LF line ends printed as plain line feeds), and shows the progress bar:
// on a terminal as one status line redrawn in place, in a pipe or file as a
// "Progress: N%" line whenever a repaint shows another position, with no
// escape codes at all.
//
// Input: when both its input and its output are terminals, message boxes
// wait for Enter (OK) and END is pressed with Enter once it is enabled;
// otherwise each message box is printed and acknowledged at once, and END is
// pressed as soon as it is enabled. Timers: the modal loop waits a timer's
// period through the clock and then ticks it.
class ConsoleProgressView : public ProgressView {
public:
    // The process's standard input and output.
    ConsoleProgressView();
    // Borrowed streams; a stream without a terminal behind it (a pipe, a
    // file, a memory stream) makes the view non-interactive.
    ConsoleProgressView(std::FILE* input, std::FILE* output);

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
    // Prints a block of text above the status line.
    void printLines(const std::string& text);
    void clearStatus();
    void drawStatus();
    void waitForEnter();
    void pressEnd();
    // The progress position in percent of the range.
    int percent() const;

    std::FILE* input_;
    std::FILE* output_;
    bool terminal_;
    bool interactive_;

    ProgressViewEvents* events_ = nullptr;
    bool ended_ = false;
    bool closePosted_ = false;
    std::map<int, int> timers_;

    std::string processLine_;
    // The log control's text, and how much of it has been printed (complete
    // lines only; a partial last line waits for its line end).
    std::string logText_;
    std::size_t printedLog_ = 0;
    int progressMinimum_ = 0;
    int progressMaximum_ = 100;
    int progressPosition_ = 0;
    int shownPosition_ = -1;
    bool endEnabled_ = true;
    bool statusShown_ = false;
};

} // namespace pixadj
