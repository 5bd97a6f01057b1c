#include "LibusbBus.h"
#include "UsbDriver.h"
#include "ovx/driver.h"

extern "C" OVX_DRIVER_EXPORT uint32_t OVX_DRIVER_CALL OvDriverEntry(uint32_t command, void* block, uint32_t driverRef)
{
    static ovxusb::UsbDriver driver([] { return std::make_unique<ovxusb::LibusbBus>(); });
    return driver.command(command, block, driverRef);
}
