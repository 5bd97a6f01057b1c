#include "platform/StopRequest.h"

#include <windows.h>

namespace pixadj {

namespace {

std::atomic<bool> requested{false};

// Runs on a thread of the system's. For a closed window, a logoff or a
// shutdown the process ends once the handler returns: what the command was
// sending is sent again by its next start, as after any stop.
BOOL WINAPI request(DWORD)
{
    requested.store(true);
    return TRUE;
}

} // namespace

const std::atomic<bool>& StopRequest::listen()
{
    SetConsoleCtrlHandler(request, TRUE);
    return requested;
}

} // namespace pixadj
