#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "usb/WaitClock.h"

namespace ovxusb::test {

// The driver's clock for the tests: it never sleeps, it keeps every wait.
class CountingClock : public WaitClock {
public:
    void sleep(uint32_t milliseconds) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waits_.push_back(milliseconds);
    }

    std::vector<uint32_t> waits() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> waits_;
};

} // namespace ovxusb::test
