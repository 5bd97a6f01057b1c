/*
 * Sends a message to the installed handler, or to standard error, where "x" with the Stop icon
 * prints as "[stop] x". The pointer has no lock, so installing a handler must not overlap a
 * message.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace pixadj {

namespace {
MessageBoxHandler* installedHandler = nullptr;
}

MessageBoxHandler* MessageBoxHandler::current()
{
    return installedHandler;
}

void MessageBoxHandler::setCurrent(MessageBoxHandler* handler)
{
    installedHandler = handler;
}

void showMessageBox(const std::string& text, MessageIcon icon)
{
    if (installedHandler) {
        installedHandler->showMessageBox(text, icon);
        return;
    }
    std::fprintf(stderr, "%s%s\n", icon == MessageIcon::Stop ? "[stop] " : "", text.c_str());
}

} // namespace pixadj
