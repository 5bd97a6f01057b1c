#include "platform/FileSizeSignal.h"

#include <csignal>

namespace pixadj {

namespace {

// The host's disposition while the signal is ignored.
struct sigaction hostAction;

} // namespace

FileSizeSignalIgnored::FileSizeSignalIgnored()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignoring_ = sigaction(SIGXFSZ, &ignore, &hostAction) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored()
{
    if (ignoring_)
        sigaction(SIGXFSZ, &hostAction, nullptr);
}

} // namespace pixadj
