#pragma once

namespace pixadj {

// The system's timer at its finest, 1 ms, while an object lives. Windows
// wakes a sleeping thread at the tick of its timer, every 15.6 ms unless a
// program asks for a finer one (timeBeginPeriod): the run's 10 ms waits
// would then take 15.6 ms each. Linux sleeps to the microsecond: nothing to
// do there.
class TimerResolution {
public:
    TimerResolution();
    // Gives the finer timer back (nothing to do on Linux).
    ~TimerResolution(); // NOLINT(performance-trivially-destructible)
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

private:
    [[maybe_unused]] bool fine_ = false;
};

} // namespace pixadj
