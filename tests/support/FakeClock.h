#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace pixadj::test {

// A clock that never sleeps: it records every wait and adds it to a virtual
// time. Installed for its lifetime.
class FakeClock : public Clock {
public:
    FakeClock();
    ~FakeClock() override;

    void sleep(uint32_t milliseconds) override;

    uint64_t elapsedMs() const;
    std::vector<uint32_t> waits() const;
    void clear();

private:
    mutable std::mutex mutex_;
    uint64_t elapsed_ = 0;
    std::vector<uint32_t> waits_;
};

} // namespace pixadj::test
