#pragma once

#include <cstdint>

namespace pixadj {

// Real time, for the waits that bound what other processes do (a journal
// locked by another station, a plant that does not answer): unlike the
// protocol's waits (Clock), PIXADJ_TIME_SCALE leaves them as they are, since
// another process does not go faster when our waits are free. Tests install
// a clock of their own, so that they never really sleep.
class WallClock {
public:
    virtual ~WallClock() = default;

    // Milliseconds of a monotonic clock (its origin is of no meaning).
    virtual int64_t nowMs() = 0;

    // Blocks the calling thread for the given number of milliseconds.
    virtual void sleep(uint32_t milliseconds) = 0;

    // The clock in force: the one installed with setCurrent, else the
    // system's steady clock.
    static WallClock& current();

    // Installs a clock (borrowed; null restores the system's).
    static void setCurrent(WallClock* clock);
};

} // namespace pixadj
