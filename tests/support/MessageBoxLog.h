#pragma once

#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace pixadj::test {

// Installed as the message box handler for its lifetime: keeps the text and
// icon of every box in order, each acknowledged at once.
class MessageBoxLog : public MessageBoxHandler {
public:
    struct Box {
        std::string text;
        MessageIcon icon = MessageIcon::None;
    };

    MessageBoxLog() : previous_(MessageBoxHandler::current()) { MessageBoxHandler::setCurrent(this); }
    ~MessageBoxLog() override { MessageBoxHandler::setCurrent(previous_); }
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;

    void showMessageBox(const std::string& text, MessageIcon icon) override { boxes.push_back({text, icon}); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const Box& box : boxes)
            result.push_back(box.text);
        return result;
    }

    std::vector<Box> boxes;

private:
    MessageBoxHandler* previous_;
};

} // namespace pixadj::test
