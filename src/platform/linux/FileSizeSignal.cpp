#include "platform/FileSizeSignal.h"

#include <csignal>

namespace pixadj {

namespace {

// The host's disposition while the signal is ignored, and how many objects
// live: the outermost one changes the disposition and puts it back, so that
// a run inside a command that ignores it already leaves it ignored.
struct sigaction hostAction;
int living = 0;

} // namespace

FileSizeSignalIgnored::FileSizeSignalIgnored()
{
    if (living++ > 0)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignoring_ = sigaction(SIGXFSZ, &ignore, &hostAction) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored()
{
    --living;
    if (ignoring_)
        sigaction(SIGXFSZ, &hostAction, nullptr);
}

} // namespace pixadj
