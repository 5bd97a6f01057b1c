/*
 * Gathers driver events into one process-wide record under a mutex, so that a test can wait for a
 * count and then read a copy.
 */
#include "support/usb/HeardEvents.h"

#include <chrono>

namespace ovxusb::test {

HeardEvents& HeardEvents::record()
{
    static HeardEvents heard;
    return heard;
}

void HeardEvents::hear(uint32_t code, uint32_t parameter)
{
    HeardEvents& heard = record();
    std::lock_guard<std::mutex> lock(heard.mutex_);
    heard.events_.emplace_back(code, parameter);
    heard.arrived_.notify_all();
}

void HeardEvents::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void HeardEvents::waitFor(std::size_t count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Events heard before the call count too; after ten seconds it returns without reporting the
    // shortfall.
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
}

std::vector<HeardEvents::Event> HeardEvents::events()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

} // namespace ovxusb::test
