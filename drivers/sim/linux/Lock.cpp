/*
 * Backs Lock with a std::mutex, which the thread holding it must not lock again.
 */
#include "Lock.h"

#include <mutex>

namespace ovxsim {

class Lock::Native {
public:
    std::mutex mutex;
};

Lock::Lock() : native_(std::make_unique<Native>())
{
}

Lock::~Lock() = default;

void Lock::lock()
{
    native_->mutex.lock();
}

void Lock::unlock()
{
    native_->mutex.unlock();
}

} // namespace ovxsim
