#pragma once

#include <string>

namespace pixadj {

enum class MessageIcon {
    None,
    Stop,
};

// Receives the modal message boxes of the run (the active view backend).
// show() returns when the operator has pressed OK.
class MessageBoxHandler {
public:
    virtual ~MessageBoxHandler() = default;
    virtual void showMessageBox(const std::string& text, MessageIcon icon) = 0;

    // The handler in force, or null. Borrowed: the installer keeps it alive.
    static MessageBoxHandler* current();
    static void setCurrent(MessageBoxHandler* handler);
};

// Shows a modal message box with one OK button through the current handler;
// without one, the text goes to standard error.
void showMessageBox(const std::string& text, MessageIcon icon);

} // namespace pixadj
