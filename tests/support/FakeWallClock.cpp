#include "support/FakeWallClock.h"

#include <utility>

#include "platform/SystemSleep.h"

namespace pixadj::test {

FakeWallClock::FakeWallClock()
{
    WallClock::setCurrent(this);
}

FakeWallClock::~FakeWallClock()
{
    WallClock::setCurrent(nullptr);
}

int64_t FakeWallClock::nowMs()
{
    std::lock_guard lock(mutex_);
    return slept_;
}

void FakeWallClock::sleep(uint32_t milliseconds)
{
    std::function<void(int64_t)> hook;
    int64_t slept = 0;
    {
        std::lock_guard lock(mutex_);
        slept_ += milliseconds;
        ++sleeps_;
        slept = slept_;
        hook = hook_;
    }
    if (hook)
        hook(slept);
    // Lets what the sleeper waits for run.
    systemSleep(0);
}

void FakeWallClock::onSleep(std::function<void(int64_t)> hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

int64_t FakeWallClock::sleptMs() const
{
    std::lock_guard lock(mutex_);
    return slept_;
}

uint32_t FakeWallClock::sleeps() const
{
    std::lock_guard lock(mutex_);
    return sleeps_;
}

} // namespace pixadj::test
