#pragma once

#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace pixadj::test {

// Receives the message boxes of the code under test for its lifetime
// (installed as the current handler, the previous one restored after) and
// keeps them in order; each is acknowledged at once.
class MessageBoxRecorder : public MessageBoxHandler {
public:
    struct Shown {
        std::string text;
        MessageIcon icon;
    };

    MessageBoxRecorder() : previous_(MessageBoxHandler::current()) { MessageBoxHandler::setCurrent(this); }
    ~MessageBoxRecorder() override { MessageBoxHandler::setCurrent(previous_); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void showMessageBox(const std::string& text, MessageIcon icon) override { shown.push_back({text, icon}); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const Shown& box : shown)
            result.push_back(box.text);
        return result;
    }

    std::vector<Shown> shown;

private:
    MessageBoxHandler* previous_;
};

} // namespace pixadj::test
