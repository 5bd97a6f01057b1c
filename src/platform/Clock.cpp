#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace pixadj {

namespace {

// The system clock, its waits multiplied by PIXADJ_TIME_SCALE. A scale of 0
// only yields, so that a polling loop still lets other threads run.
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

    void sleep(uint32_t milliseconds) override
    {
        double scaled = milliseconds * scale_;
        if (scaled <= 0.0) {
            std::this_thread::yield();
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(scaled));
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

} // namespace pixadj
