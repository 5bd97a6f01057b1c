/*
 * Rebuilds recordings by replaying a text file of tab-separated lines. The first field of a line
 * is its keyword: "window" opens a new recording, and the others become a call on the latest one.
 * Text is unescaped after the split, so a tab that unescaping yields cannot cut a field in two.
 */
#include "support/RecordingReader.h"

#include <fstream>
#include <stdexcept>

namespace pixadj::test {

namespace {

// Keeps empty fields, so that positions stay fixed: "log" followed by a tab gives "log" and "".
// Even an empty line gives one field, which lets the callers read fields[0] unchecked.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type tab = line.find('\t', start);
        // After the last tab, npos - start is still larger than what remains, and substr stops at
        // the line's end.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

ViewRecording::Key keyNamed(const std::string& name)
{
    if (name == "end")
        return ViewRecording::Key::End;
    if (name == "enter")
        return ViewRecording::Key::Enter;
    if (name == "close")
        return ViewRecording::Key::Close;
    throw std::runtime_error("unknown key in recording: " + name);
}

void replay(ViewRecording& recording, const std::vector<std::string>& fields)
{
    const std::string& keyword = fields[0];
    // With at(), a line with too few fields throws std::out_of_range; stoi likewise throws when a
    // field does not begin with a number.
    auto text = [&](std::size_t index) { return ViewRecording::unescape(fields.at(index)); };
    auto number = [&](std::size_t index) { return std::stoi(fields.at(index)); };
    // A message line carries its icon in field 1 and its text in field 2; an icon other than
    // "stop" is taken as None.
    if (keyword == "caption")
        recording.setCaption(text(1));
    else if (keyword == "range")
        recording.setProgressRange(number(1), number(2));
    else if (keyword == "step")
        recording.setProgressStep(number(1));
    else if (keyword == "position")
        recording.setProgressPosition(number(1));
    else if (keyword == "process")
        recording.setProcessLine(text(1));
    else if (keyword == "log")
        recording.setLogText(text(1));
    else if (keyword == "log+")
        recording.appendLogText(text(1));
    else if (keyword == "end")
        recording.setEndEnabled(number(1) != 0);
    else if (keyword == "scroll")
        recording.scrollLog(number(1));
    else if (keyword == "repaint")
        recording.repaint(number(1) != 0);
    else if (keyword == "message")
        recording.messageBox(text(2), fields.at(1) == "stop" ? MessageIcon::Stop : MessageIcon::None);
    else if (keyword == "timer-start")
        recording.timer(ViewRecording::TimerAction::Start, number(1), number(2));
    else if (keyword == "timer-tick")
        recording.timer(ViewRecording::TimerAction::Tick, number(1));
    else if (keyword == "timer-kill")
        recording.timer(ViewRecording::TimerAction::Kill, number(1));
    else if (keyword == "press")
        recording.press(keyNamed(fields.at(1)), number(2) != 0);
    else if (keyword == "closed")
        recording.close();
    else
        throw std::runtime_error("unknown line in recording: " + keyword);
}

} // namespace

std::vector<ViewRecording> readRecordingFile(const std::string& path)
{
    // Binary mode turns off newline translation, so a carriage return before the line feed would
    // stay in the last field.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read recording " + path);
    std::vector<ViewRecording> recordings;
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> fields = splitFields(line);
        if (fields[0] == "window") {
            recordings.emplace_back();
            continue;
        }
        // A replayed line needs a recording to act on, and back() of an empty vector is undefined.
        if (recordings.empty())
            throw std::runtime_error("recording " + path + " does not begin with a window line");
        replay(recordings.back(), fields);
    }
    return recordings;
}

} // namespace pixadj::test
