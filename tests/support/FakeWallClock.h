#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/WallClock.h"

namespace pixadj::test {

// Real time that never really passes: each sleep adds to a virtual time and
// calls the hook, if any (which may release what the sleeper waits for).
// Installed for its lifetime.
class FakeWallClock : public WallClock {
public:
    FakeWallClock();
    ~FakeWallClock() override;
    FakeWallClock(const FakeWallClock&) = delete;
    FakeWallClock& operator=(const FakeWallClock&) = delete;

    int64_t nowMs() override;
    void sleep(uint32_t milliseconds) override;

    // Called after each sleep, with the virtual time slept so far.
    void onSleep(std::function<void(int64_t sleptMs)> hook);

    int64_t sleptMs() const;
    uint32_t sleeps() const;

private:
    mutable std::mutex mutex_;
    int64_t slept_ = 0;
    uint32_t sleeps_ = 0;
    std::function<void(int64_t)> hook_;
};

} // namespace pixadj::test
