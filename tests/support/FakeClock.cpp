#include "support/FakeClock.h"

#include "platform/SystemSleep.h"

namespace pixadj::test {

FakeClock::FakeClock()
{
    Clock::setCurrent(this);
}

FakeClock::~FakeClock()
{
    Clock::setCurrent(nullptr);
}

void FakeClock::sleep(uint32_t milliseconds)
{
    {
        std::lock_guard lock(mutex_);
        elapsed_ += milliseconds;
        waits_.push_back(milliseconds);
    }
    // Lets a driver thread that completes a pending transaction run (the
    // system's yield: std::this_thread::yield does nothing in a toolchain of
    // the win32 thread model).
    systemSleep(0);
}

uint64_t FakeClock::elapsedMs() const
{
    std::lock_guard lock(mutex_);
    return elapsed_;
}

std::vector<uint32_t> FakeClock::waits() const
{
    std::lock_guard lock(mutex_);
    return waits_;
}

void FakeClock::clear()
{
    std::lock_guard lock(mutex_);
    elapsed_ = 0;
    waits_.clear();
}

} // namespace pixadj::test
