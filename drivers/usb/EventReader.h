#pragma once

#include <cstdint>
#include <thread>

#include "UsbTransport.h"

namespace ovxusb {

// Reads the camera's event containers from the interrupt pipe on a thread of
// its own and hands each to the callback as (event code, first parameter).
// It ends when the pipe fails (the camera is gone) or when destroyed.
class EventReader {
public:
    using Callback = void (*)(uint32_t value1, uint32_t value2);

    // The transport is borrowed and must outlive the reader; callback may be
    // null (events are then read and dropped).
    EventReader(UsbTransport& transport, Callback callback);
    ~EventReader();
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

private:
    void run();

    UsbTransport& transport_;
    Callback callback_;
    std::thread thread_;
};

} // namespace ovxusb
