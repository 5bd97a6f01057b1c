#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace ovxusb::test {

// What a driver's event callback hears, as (code, first parameter). The
// callback is a plain function, so a test program has one record that it
// fills from whatever thread the events arrive on.
class HeardEvents {
public:
    using Event = std::pair<uint32_t, uint32_t>;

    static HeardEvents& record();

    // The callback to register: adds the event to the record.
    static void hear(uint32_t code, uint32_t parameter);

    void clear();

    // Waits until the record holds at least count events; the wait is a
    // guard against a reader that never delivers, not a measure of time.
    void waitFor(std::size_t count);

    std::vector<Event> events();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Event> events_;
};

} // namespace ovxusb::test
