#include "LibusbBus.h"
#include "UsbDriver.h"
#include "ovx/driver.h"

extern "C" __attribute__((visibility("default"))) uint32_t OvDriverEntry(uint32_t command, void* block,
                                                                         uint32_t driverRef)
{
    static ovxusb::UsbDriver driver([] { return std::make_unique<ovxusb::LibusbBus>(); });
    return driver.command(command, block, driverRef);
}
