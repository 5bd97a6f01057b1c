#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/SystemSleep.h"

namespace pixadj {

namespace {

// The system clock, its waits multiplied by PIXADJ_TIME_SCALE. A scale of 0
// only yields (systemSleep of 0).
class ScaledSystemClock : public Clock {
public:
    ScaledSystemClock()
    {
        if (const char* text = std::getenv("PIXADJ_TIME_SCALE")) {
            char* end = nullptr;
            double value = std::strtod(text, &end);
            if (end != text && value >= 0.0)
                scale_ = value;
        }
    }

    void sleep(uint32_t milliseconds) override { systemSleep(milliseconds * scale_); }

    uint32_t timerPeriod(uint32_t milliseconds) const override
    {
        double scaled = std::min(milliseconds * scale_, static_cast<double>(UINT32_MAX));
        return static_cast<uint32_t>(std::lround(scaled));
    }

private:
    double scale_ = 1.0;
};

std::atomic<Clock*> installedClock{nullptr};

} // namespace

Clock& Clock::current()
{
    if (Clock* clock = installedClock.load())
        return *clock;
    static ScaledSystemClock systemClock;
    return systemClock;
}

void Clock::setCurrent(Clock* clock)
{
    installedClock.store(clock);
}

void sleepMs(uint32_t milliseconds)
{
    Clock::current().sleep(milliseconds);
}

uint32_t timerPeriodMs(uint32_t milliseconds)
{
    return Clock::current().timerPeriod(milliseconds);
}

} // namespace pixadj
