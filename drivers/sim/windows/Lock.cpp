/*
 * Backs Lock with a Win32 critical section. The thread that holds it may enter again, and must
 * then leave as many times.
 */
#include "Lock.h"

#include <windows.h>

namespace ovxsim {

class Lock::Native {
public:
    Native() { InitializeCriticalSection(&section); }
    ~Native() { DeleteCriticalSection(&section); }
    // A critical section must stay at the address where it was initialized.
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    CRITICAL_SECTION section;
};

Lock::Lock() : native_(std::make_unique<Native>())
{
}

Lock::~Lock() = default;

void Lock::lock()
{
    EnterCriticalSection(&native_->section);
}

void Lock::unlock()
{
    LeaveCriticalSection(&native_->section);
}

} // namespace ovxsim
