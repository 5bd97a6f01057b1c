/*
 * Keeps a model of the window's controls and a history of its events, and writes each event as one
 * line when a file is set. Setters update the model; repaint copies it into a snapshot, so it has
 * to be called after the paint handler has made its changes. Boxes, timer events and key presses
 * store the number of repaints so far, which places them between the snapshots. Log snapshots
 * share one growing string and remember only their own length.
 */
#include "ui/ViewRecording.h"

#include <algorithm>

namespace pixadj {

namespace {

const char* iconName(MessageIcon icon)
{
    return icon == MessageIcon::Stop ? "stop" : "none";
}

const char* keyName(ViewRecording::Key key)
{
    switch (key) {
    case ViewRecording::Key::End:
        return "end";
    case ViewRecording::Key::Enter:
        return "enter";
    case ViewRecording::Key::Close:
        break;
    }
    return "close";
}

const char* timerKeyword(ViewRecording::TimerAction action)
{
    switch (action) {
    case ViewRecording::TimerAction::Start:
        return "timer-start";
    case ViewRecording::TimerAction::Tick:
        return "timer-tick";
    case ViewRecording::TimerAction::Kill:
        break;
    }
    return "timer-kill";
}

int lineBreaks(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

void ViewRecording::writeTo(std::FILE* file)
{
    // Set before the write, so the "window" line already goes to the new file; with null nothing
    // is written.
    file_ = file;
    write("window");
}

// Without fields there is no tab either: an empty caption gives the bare line "caption", which a
// reader has to accept as an empty text.
void ViewRecording::write(std::string_view keyword, const std::string& fields)
{
    if (!file_)
        return;
    std::fwrite(keyword.data(), 1, keyword.size(), file_);
    if (!fields.empty()) {
        std::fputc('\t', file_);
        std::fwrite(fields.data(), 1, fields.size(), file_);
    }
    std::fputc('\n', file_);
    // Kept on disk as it happens, so a run that dies still leaves its trail.
    std::fflush(file_);
}

void ViewRecording::setCaption(const std::string& caption)
{
    caption_ = caption;
    write("caption", escape(caption));
}

void ViewRecording::setProgressRange(int minimum, int maximum)
{
    progressMinimum_ = minimum;
    progressMaximum_ = maximum;
    write("range", std::to_string(minimum) + "\t" + std::to_string(maximum));
}

void ViewRecording::setProgressStep(int step)
{
    progressStep_ = step;
    write("step", std::to_string(step));
}

void ViewRecording::setProgressPosition(int position)
{
    // An unchanged position is no event. A new recording stands at 0, so setting 0 first leaves no
    // line.
    if (position == progressPosition_)
        return;
    progressPosition_ = position;
    write("position", std::to_string(position));
}

void ViewRecording::setProcessLine(const std::string& text)
{
    if (text == processLine_)
        return;
    processLine_ = text;
    write("process", escape(text));
}

void ViewRecording::setLogText(const std::string& text)
{
    // Refers into the current store, so it must not be read after the store is extended or
    // replaced below.
    const std::string& current = *logText_;
    if (text == current)
        return;
    // Only a longer text that begins with the current one counts as growth: "a" to "ab" writes
    // "log+" with "b". An empty log is a prefix of everything, so the first text is written as
    // "log+" too.
    if (text.size() > current.size() && text.compare(0, current.size(), current) == 0) {
        appendLogText(text.substr(current.size()));
        return;
    }
    // Setting another text puts the control back at its first line.
    logText_ = std::make_shared<std::string>(text);
    // The text went into a new store because earlier repaints still read the old one.
    logLineCount_ = 1 + lineBreaks(text);
    firstVisibleLine_ = 0;
    write("log", escape(text));
}

void ViewRecording::appendLogText(const std::string& tail)
{
    // Earlier repaints keep their own length of the shared store.
    logText_->append(tail);
    // Adds the breaks alone, without one more, since the count already includes the last line.
    logLineCount_ += lineBreaks(tail);
    firstVisibleLine_ = 0;
    write("log+", escape(tail));
}

void ViewRecording::setEndEnabled(bool enabled)
{
    endEnabled_ = enabled;
    write("end", enabled ? "1" : "0");
}

void ViewRecording::scrollLog(int lines)
{
    // An edit control does not scroll past its last line.
    firstVisibleLine_ = std::clamp(firstVisibleLine_ + lines, 0, logLineCount() - 1);
    write("scroll", std::to_string(lines));
}

void ViewRecording::repaint(bool erase)
{
    Repaint shown;
    shown.erase = erase;
    shown.processLine = processLine_;
    shown.progressPosition = progressPosition_;
    shown.endEnabled = endEnabled_;
    shown.firstVisibleLine = firstVisibleLine_;
    shown.logLineCount = logLineCount();
    shown.logStore = logText_;
    // Fixes what this snapshot shows: at length 10 it still gives the first 10 bytes after the
    // store has grown to 25.
    shown.logLength = logText_->size();
    repaints_.push_back(std::move(shown));
    write("repaint", erase ? "1" : "0");
}

void ViewRecording::messageBox(const std::string& text, MessageIcon icon)
{
    messageBoxes_.push_back({text, icon, repaints_.size()});
    write("message", std::string(iconName(icon)) + "\t" + escape(text));
}

void ViewRecording::timer(TimerAction action, int timerId, int milliseconds)
{
    timerEvents_.push_back({action, timerId, milliseconds, repaints_.size()});
    std::string fields = std::to_string(timerId);
    // Only a start line carries the milliseconds; for a tick or kill they stay in memory alone.
    if (action == TimerAction::Start)
        fields += "\t" + std::to_string(milliseconds);
    write(timerKeyword(action), fields);
}

void ViewRecording::press(Key key, bool delivered)
{
    presses_.push_back({key, delivered, repaints_.size()});
    write("press", std::string(keyName(key)) + (delivered ? "\t1" : "\t0"));
}

void ViewRecording::close()
{
    closed_ = true;
    write("closed");
}

// Escaping the backslash too keeps a typed backslash and n apart from a real line break. Going
// byte by byte suits UTF-8, whose multibyte characters contain no ASCII bytes.
std::string ViewRecording::escape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string ViewRecording::unescape(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't':
            plain += '\t';
            break;
        case 'r':
            plain += '\r';
            break;
        case 'n':
            plain += '\n';
            break;
        default:
            // Covers the doubled backslash, and for an unknown escape drops the backslash and
            // keeps the character.
            plain += text[i];
        }
    }
    return plain;
}

} // namespace pixadj
