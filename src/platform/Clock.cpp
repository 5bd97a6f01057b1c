#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

#include "platform/Environment.h"
#include "platform/SystemSleep.h"

namespace pixadj {

namespace {

// The system clock, its waits multiplied by PIXADJ_TIME_SCALE. A scale of 0
// only yields (systemSleep of 0). The module and the command refuse a value
// that scaleFrom does not take before anything waits (EnvironmentSettings);
// anywhere else such a value leaves the waits as they are.
class ScaledSystemClock : public Clock {
public:
    ScaledSystemClock()
    {
        if (const std::string text = Environment::value("PIXADJ_TIME_SCALE"); !text.empty())
            scale_ = scaleFrom(text).value_or(1.0);
    }

    void sleep(uint32_t milliseconds) override { systemSleep(milliseconds * scale_); }

    bool waitsFree() const override { return scale_ == 0.0; }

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

std::optional<double> Clock::scaleFrom(const std::string& text)
{
    double scale = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, scale);
    if (error != std::errc() || stop != end || !std::isfinite(scale) || !(scale >= 0.0 && scale <= MAX_TIME_SCALE))
        return std::nullopt;
    return scale;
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
