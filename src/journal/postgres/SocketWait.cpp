#include "journal/postgres/SocketWait.h"

#include <atomic>

#include "platform/SocketReadiness.h"

namespace pixadj {

namespace {

class SystemSocketWait : public SocketWait {
public:
    bool ready(int socket, bool forWriting, int64_t timeoutMs) override
    {
        return SocketReadiness::wait(socket, forWriting, timeoutMs);
    }
};

std::atomic<SocketWait*> installedSocketWait{nullptr};

} // namespace

SocketWait& SocketWait::current()
{
    if (SocketWait* wait = installedSocketWait.load())
        return *wait;
    static SystemSocketWait systemWait;
    return systemWait;
}

void SocketWait::setCurrent(SocketWait* wait)
{
    installedSocketWait.store(wait);
}

} // namespace pixadj
