#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UsbTransport.h"

namespace ovxusb {

// The texts of a device's USB string descriptors; empty where it has none
// or they cannot be read.
struct DescriptorStrings {
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
};

enum class OpenStatus {
    Ok,
    NoDevice, // not attached (any more)
    Access,   // the user may not open it: no udev rule grants access
    Busy,     // another program holds the interface
    Error,
};

struct OpenedInterface {
    OpenStatus status = OpenStatus::Error;
    // The claimed interface, when status is Ok.
    std::unique_ptr<UsbTransport> transport;
    // Filled whenever the device itself could be opened, also when its
    // interface could not be claimed.
    DescriptorStrings strings;
};

// The Still Image interfaces attached to the station.
class UsbBus {
public:
    virtual ~UsbBus() = default;

    // The identifiers of the interfaces attached now, in the bus's order. An
    // identifier stays the same for the same interface at the same place.
    virtual std::vector<uint32_t> enumerate() = 0;

    // Opens the device of an identifier of the last enumeration and claims
    // its interface, detaching a kernel driver that holds it.
    [[nodiscard]] virtual OpenedInterface open(uint32_t identifier) = 0;
};

} // namespace ovxusb
