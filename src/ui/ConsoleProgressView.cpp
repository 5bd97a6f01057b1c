#include "ui/ConsoleProgressView.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unistd.h>

#include "platform/Clock.h"
#include "ui/ProgressViewEvents.h"

namespace pixadj {

namespace {

constexpr int BAR_WIDTH = 30;

bool isTerminal(std::FILE* stream)
{
    int descriptor = stream ? fileno(stream) : -1;
    return descriptor >= 0 && isatty(descriptor);
}

// The window's texts use CR LF line ends; a terminal wants plain line feeds.
std::string withoutCarriageReturns(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(plain), [](char c) { return c != '\r'; });
    return plain;
}

} // namespace

ConsoleProgressView::ConsoleProgressView() : ConsoleProgressView(stdin, stdout)
{
}

ConsoleProgressView::ConsoleProgressView(std::FILE* input, std::FILE* output)
    : input_(input), output_(output), terminal_(isTerminal(output)), interactive_(terminal_ && isTerminal(input))
{
}

std::string ConsoleProgressView::runModal(ProgressViewEvents& events)
{
    events_ = &events;
    ended_ = false;
    closePosted_ = false;
    timers_.clear();

    events.onInitDialog();
    while (!ended_) {
        if (closePosted_) {
            closePosted_ = false;
            events.onCloseRequest();
            continue;
        }
        if (!timers_.empty()) {
            auto [timerId, milliseconds] = *timers_.begin();
            sleepMs(static_cast<uint32_t>(milliseconds));
            if (timers_.count(timerId))
                events.onTimer(timerId);
            continue;
        }
        // Nothing is left that could enable END, or the window refused it:
        // waiting on would never end.
        if (!endEnabled_)
            break;
        pressEnd();
        if (!ended_)
            break;
    }

    if (printedLog_ < logText_.size())
        printLines(withoutCarriageReturns(logText_.substr(printedLog_)) + "\n");
    printedLog_ = logText_.size();
    if (statusShown_) {
        std::fputc('\n', output_);
        statusShown_ = false;
    }
    std::fflush(output_);
    events_ = nullptr;
    return {};
}

void ConsoleProgressView::pressEnd()
{
    if (interactive_) {
        drawStatus();
        std::fputs("  press Enter to END ", output_);
        std::fflush(output_);
        waitForEnter();
        // The terminal echoed the line end; the status line is gone.
        statusShown_ = false;
    } else {
        printLines("[END]\n");
    }
    events_->onCancel();
}

void ConsoleProgressView::waitForEnter()
{
    for (int c = std::fgetc(input_); c != EOF && c != '\n'; c = std::fgetc(input_)) {
    }
}

void ConsoleProgressView::endModal()
{
    ended_ = true;
}

void ConsoleProgressView::startTimer(int timerId, int milliseconds)
{
    timers_[timerId] = milliseconds;
}

void ConsoleProgressView::killTimer(int timerId)
{
    timers_.erase(timerId);
}

void ConsoleProgressView::postCloseRequest()
{
    closePosted_ = true;
}

void ConsoleProgressView::setCaption(const std::string& caption)
{
    printLines("=== " + caption + " ===\n");
}

void ConsoleProgressView::setProcessLine(const std::string& text)
{
    if (text == processLine_)
        return;
    processLine_ = text;
    printLines("Process: " + withoutCarriageReturns(text) + "\n");
}

void ConsoleProgressView::setProgressRange(int minimum, int maximum)
{
    progressMinimum_ = minimum;
    progressMaximum_ = maximum;
}

void ConsoleProgressView::setProgressStep(int)
{
}

void ConsoleProgressView::setProgressPosition(int position)
{
    progressPosition_ = position;
}

void ConsoleProgressView::setLogText(const std::string& text)
{
    bool extends = text.size() >= logText_.size() && text.compare(0, logText_.size(), logText_) == 0;
    if (!extends)
        printedLog_ = 0;
    logText_ = text;
    std::size_t lineEnd = logText_.rfind('\n');
    if (lineEnd == std::string::npos || lineEnd < printedLog_)
        return;
    printLines(withoutCarriageReturns(logText_.substr(printedLog_, lineEnd + 1 - printedLog_)));
    printedLog_ = lineEnd + 1;
}

int ConsoleProgressView::logLineCount() const
{
    return 1 + static_cast<int>(std::count(logText_.begin(), logText_.end(), '\n'));
}

// The newest lines are always the last ones printed.
void ConsoleProgressView::scrollLog(int)
{
}

void ConsoleProgressView::setEndEnabled(bool enabled)
{
    endEnabled_ = enabled;
}

void ConsoleProgressView::repaintNow(bool)
{
    if (events_)
        events_->onPaint();
    if (terminal_) {
        drawStatus();
        return;
    }
    if (progressPosition_ == shownPosition_)
        return;
    shownPosition_ = progressPosition_;
    std::fprintf(output_, "Progress: %d%%\n", percent());
    std::fflush(output_);
}

void ConsoleProgressView::showMessageBox(const std::string& text, MessageIcon icon)
{
    printLines(std::string(icon == MessageIcon::Stop ? "[STOP] " : "[MESSAGE] ") + withoutCarriageReturns(text) + "\n");
    if (!interactive_) {
        printLines("[OK]\n");
        return;
    }
    bool statusWasShown = statusShown_;
    clearStatus();
    std::fputs("press Enter for OK ", output_);
    std::fflush(output_);
    waitForEnter();
    if (statusWasShown)
        drawStatus();
}

void ConsoleProgressView::printLines(const std::string& text)
{
    bool statusWasShown = statusShown_;
    clearStatus();
    std::fputs(text.c_str(), output_);
    if (statusWasShown)
        drawStatus();
    std::fflush(output_);
}

void ConsoleProgressView::clearStatus()
{
    if (!statusShown_)
        return;
    std::fputs("\r\033[K", output_);
    statusShown_ = false;
}

int ConsoleProgressView::percent() const
{
    int span = std::max(1, progressMaximum_ - progressMinimum_);
    return std::clamp((progressPosition_ - progressMinimum_) * 100 / span, 0, 100);
}

void ConsoleProgressView::drawStatus()
{
    int filled = percent() * BAR_WIDTH / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BAR_WIDTH - filled), '-');
    std::fprintf(output_, "\r\033[K[%s] %3d%%", bar.c_str(), percent());
    std::fflush(output_);
    statusShown_ = true;
}

} // namespace pixadj
