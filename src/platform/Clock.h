#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixadj {

// Every fixed wait of the camera protocol and of the log pacing goes through
// the current clock, so that tests never really sleep.
class Clock {
public:
    virtual ~Clock() = default;

    // Blocks the calling thread for the given number of milliseconds.
    virtual void sleep(uint32_t milliseconds) = 0;

    // How long a timer of the given period (a window's timer, which is not a
    // sleep of the thread) really runs: the system clock scales it as it
    // scales sleep(); a clock installed by a test makes it tick at once.
    virtual uint32_t timerPeriod(uint32_t) const { return 0; }

    // Whether sleep() returns without waiting, whatever it is asked: the
    // system clock at a time scale of 0, and a clock a test installs.
    virtual bool waitsFree() const { return true; }

    // The clock in force: the one installed with setCurrent, else the
    // system clock scaled by PIXADJ_TIME_SCALE (default 1, 0 makes waits free).
    static Clock& current();

    // The largest scale: the protocol's longest wait, 300 ms, then takes 30 s,
    // and no scaled wait overflows the system's sleep.
    static constexpr double MAX_TIME_SCALE = 100.0;

    // The scale a PIXADJ_TIME_SCALE text gives: a decimal number from 0 to
    // MAX_TIME_SCALE ("0", "0.5", "2", "1e-3"); nullopt for any other text.
    static std::optional<double> scaleFrom(const std::string& text);

    // Installs a clock (borrowed; null restores the system clock).
    static void setCurrent(Clock* clock);
};

// Shorthand for Clock::current().sleep().
void sleepMs(uint32_t milliseconds);

// Shorthand for Clock::current().timerPeriod().
uint32_t timerPeriodMs(uint32_t milliseconds);

} // namespace pixadj
