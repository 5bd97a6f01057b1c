#include "platform/WallClock.h"

#include <atomic>
#include <chrono>

#include "platform/SystemSleep.h"

namespace pixadj {

namespace {

class SteadyClock : public WallClock {
public:
    int64_t nowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void sleep(uint32_t milliseconds) override { systemSleep(milliseconds); }
};

std::atomic<WallClock*> installedWallClock{nullptr};

} // namespace

WallClock& WallClock::current()
{
    if (WallClock* clock = installedWallClock.load())
        return *clock;
    static SteadyClock steadyClock;
    return steadyClock;
}

void WallClock::setCurrent(WallClock* clock)
{
    installedWallClock.store(clock);
}

} // namespace pixadj
