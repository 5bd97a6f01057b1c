#include "camera/DriverSession.h"

namespace pixadj {

namespace {
// Not constinit: the library path's string is constant-initialised by GCC
// but not by every compiler over this standard library (clang), which then
// initialises it at load; nothing reads the session before that.
DriverSession session;
} // namespace

DriverSession& driverSession()
{
    return session;
}

void OVX_DRIVER_CALL onDriverEvent(uint32_t value1, uint32_t value2)
{
    if (value1 != OVX_EVENT_TRANSACTION_DONE)
        return;
    // The status first: the waiting thread reads it once it sees the flag.
    session.completionStatus.store(value2);
    session.completionFlag.store(1);
}

} // namespace pixadj
