#include "WaitClock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace ovxusb {

namespace {

class ScaledSystemClock : public WaitClock {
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
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds * scale_));
    }

private:
    double scale_ = 1.0;
};

} // namespace

WaitClock& WaitClock::system()
{
    static ScaledSystemClock clock;
    return clock;
}

} // namespace ovxusb
