#pragma once

#include <cstdint>

namespace ovxusb {

// Every wait of the driver between two requests to the camera (the polls of
// a busy device) goes through a clock; the tests give one that only counts.
class WaitClock {
public:
    virtual ~WaitClock() = default;

    virtual void sleep(uint32_t milliseconds) = 0;

    // The system's clock, its waits multiplied by PIXADJ_TIME_SCALE as the
    // module's are (default 1; 0 makes them free).
    static WaitClock& system();
};

} // namespace ovxusb
