#pragma once

#include <memory>

namespace ovxsim {

// A lock that lets one thread at a time through the driver's entry; takes
// std::lock_guard.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock();
    void unlock();

private:
    class Native; // the system's lock
    std::unique_ptr<Native> native_;
};

} // namespace ovxsim
