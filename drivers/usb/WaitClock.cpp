/*
 * Provides the process-wide clock that really sleeps, with each wait multiplied by a factor taken
 * from the environment.
 */
#include "WaitClock.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ovxusb {

namespace {

// The module's largest time scale: its longest wait, 300 ms, then takes 30 s.
constexpr double MAX_SCALE = 100.0;

class ScaledSystemClock : public WaitClock {
public:
    ScaledSystemClock() : scale_(scaleFrom(std::getenv("PIXADJ_TIME_SCALE"))) {}

    void sleep(uint32_t milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds * scale_));
    }

private:
    const double scale_;
};

} // namespace

double WaitClock::scaleFrom(const char* text)
{
    // Text that is not wholly a number from 0 to 100 counts as 1.0: "0.5" halves the waits and "0"
    // removes them, but "2x" stops short of the end and is refused.
    if (!text || !*text)
        return 1.0;
    double scale = 0.0;
    const char* const end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, scale);
    if (error != std::errc() || stop != end || !std::isfinite(scale) || !(scale >= 0.0 && scale <= MAX_SCALE))
        return 1.0;
    return scale;
}

WaitClock& WaitClock::system()
{
    // Built on the first call, so the environment is read once.
    static ScaledSystemClock clock;
    return clock;
}

} // namespace ovxusb
