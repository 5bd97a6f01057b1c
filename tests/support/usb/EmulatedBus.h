#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "support/usb/EmulatedPtpDevice.h"
#include "usb/UsbBus.h"

namespace ovxusb::test {

// One Still Image interface on the emulated bus.
struct EmulatedInterface {
    uint32_t identifier = 0;
    std::shared_ptr<EmulatedPtpDevice> device;
    DescriptorStrings strings;
    // What opening it gives: Busy keeps the strings readable, as a device
    // whose interface another program holds.
    OpenStatus openStatus = OpenStatus::Ok;
};

// A bus of emulated cameras. The devices are shared with the test, which
// keeps watching them while the driver opens and closes them.
class EmulatedBus : public UsbBus {
public:
    explicit EmulatedBus(std::vector<EmulatedInterface> interfaces);

    std::vector<uint32_t> enumerate() override;
    OpenedInterface open(uint32_t identifier) override;

private:
    std::vector<EmulatedInterface> interfaces_;
};

} // namespace ovxusb::test
