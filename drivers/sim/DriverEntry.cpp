// The exported entry point of the simulated driver libraries.
#include "SimDriver.h"
#include "ovx/driver.h"

namespace {

// Made at the first command, destroyed when the library is unloaded (which
// ends whatever session is still open and joins the driver's threads).
ovxsim::SimDriver& driver()
{
    static ovxsim::SimDriver instance;
    return instance;
}

} // namespace

extern "C" OVX_DRIVER_EXPORT uint32_t OVX_DRIVER_CALL OvDriverEntry(uint32_t command, void* block, uint32_t driverRef)
{
    return driver().entry(command, block, driverRef);
}
