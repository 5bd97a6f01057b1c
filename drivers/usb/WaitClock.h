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

    // The scale a PIXADJ_TIME_SCALE text gives the system's clock: a decimal
    // number from 0 to 100, as the module takes it. Any other text (the
    // module refuses to run with one, but a program may load the driver
    // without the module) keeps 1, so that no wait is endless or overflows
    // the system's sleep.
    [[nodiscard]] static double scaleFrom(const char* text);
};

} // namespace ovxusb
