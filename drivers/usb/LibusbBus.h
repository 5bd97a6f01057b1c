#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LibusbTransport.h"
#include "UsbBus.h"

struct libusb_context;
struct libusb_device;

namespace ovxusb {

// The Still Image interfaces that libusb sees: interfaces of class 6,
// subclass 1, protocol 1, and the bulk interface of a device that declares
// that class for itself.
class LibusbBus : public UsbBus {
public:
    // Opens a libusb context of its own. A station where libusb cannot start
    // (no USB support at all) gets a bus that finds no device.
    LibusbBus();
    ~LibusbBus() override;
    LibusbBus(const LibusbBus&) = delete;
    LibusbBus& operator=(const LibusbBus&) = delete;

    std::vector<uint32_t> enumerate() override;
    [[nodiscard]] OpenedInterface open(uint32_t identifier) override;

    // The identifier of an interface at a place: bus number in bits 31-24,
    // interface number in bits 23-20, and up to five hub ports of 1 to 15,
    // four bits each from bit 19 down (0 ends the path). A place that does
    // not fit gets a number of its own, below 2^24, kept as long as the bus.
    uint32_t identifierAt(uint8_t bus, const uint8_t* ports, int depth, uint8_t interfaceNumber);

private:
    struct FoundInterface {
        libusb_device* device = nullptr; // referenced until the next enumeration
        InterfaceEndpoints endpoints;
        uint8_t manufacturerIndex = 0;
        uint8_t productIndex = 0;
        uint8_t serialIndex = 0;
    };

    void forgetFound();

    libusb_context* context_ = nullptr;
    std::map<uint32_t, FoundInterface> found_;
    std::vector<std::string> otherPlaces_;
};

} // namespace ovxusb
