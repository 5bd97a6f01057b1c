#include "LibusbBus.h"
#include "UsbDriver.h"
#include "ovx/driver.h"

// Nothing thrown inside (an allocation that failed) crosses into the host's
// process: the command answers OVX_ERROR_INTERNAL, and the driver stays
// usable.
extern "C" OVX_DRIVER_EXPORT uint32_t OVX_DRIVER_CALL OvDriverEntry(uint32_t command, void* block, uint32_t driverRef)
{
    try {
        static ovxusb::UsbDriver driver([] { return std::make_unique<ovxusb::LibusbBus>(); });
        return driver.command(command, block, driverRef);
    } catch (...) {
        return OVX_ERROR_INTERNAL;
    }
}
