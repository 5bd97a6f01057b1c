#include "camera/DriverSession.h"

namespace pixadj {

namespace {
constinit DriverSession session;
}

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
