/*
 * Offers a fixed list of emulated interfaces to the driver and hands out a transport for one it
 * opens. The transport shares ownership of the device and passes its calls straight on, so closing
 * it leaves the device, its state and its logs alive for the test. Opening the same identifier
 * again gives a new transport to the same device.
 */
#include "support/usb/EmulatedBus.h"

#include <algorithm>

namespace ovxusb::test {

namespace {

// The driver owns what open() hands out; the device stays the test's.
class SharedTransport : public UsbTransport {
public:
    explicit SharedTransport(std::shared_ptr<EmulatedPtpDevice> device) : device_(std::move(device)) {}

    TransferResult bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs) override
    {
        return device_->bulkOut(data, length, timeoutMs);
    }
    TransferResult bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs) override
    {
        return device_->bulkIn(data, capacity, timeoutMs);
    }
    TransferResult interruptIn(uint8_t* data, std::size_t capacity) override
    {
        return device_->interruptIn(data, capacity);
    }
    void cancelInterrupt() override { device_->cancelInterrupt(); }
    TransferResult controlIn(ClassRequest request, uint8_t* data, std::size_t capacity, uint32_t timeoutMs) override
    {
        return device_->controlIn(request, data, capacity, timeoutMs);
    }
    TransferResult controlOut(ClassRequest request, const uint8_t* data, std::size_t length,
                              uint32_t timeoutMs) override
    {
        return device_->controlOut(request, data, length, timeoutMs);
    }
    TransferStatus clearHalt(Pipe pipe) override { return device_->clearHalt(pipe); }
    std::size_t packetSize(Pipe pipe) const override { return device_->packetSize(pipe); }
    uint8_t endpointAddress(Pipe pipe) const override { return device_->endpointAddress(pipe); }

private:
    std::shared_ptr<EmulatedPtpDevice> device_;
};

} // namespace

EmulatedBus::EmulatedBus(std::vector<EmulatedInterface> interfaces) : interfaces_(std::move(interfaces))
{
}

// Identifiers come in the order the test gave, whatever their openStatus, so an interface that
// cannot be opened is still listed.
std::vector<uint32_t> EmulatedBus::enumerate()
{
    std::vector<uint32_t> identifiers;
    for (const EmulatedInterface& interface : interfaces_)
        identifiers.push_back(interface.identifier);
    return identifiers;
}

OpenedInterface EmulatedBus::open(uint32_t identifier)
{
    OpenedInterface opened;
    // With a repeated identifier the first interface in the list wins.
    auto found = std::find_if(interfaces_.begin(), interfaces_.end(), [identifier](const EmulatedInterface& interface) {
        return interface.identifier == identifier;
    });
    if (found == interfaces_.end()) {
        opened.status = OpenStatus::NoDevice;
        return opened;
    }
    opened.status = found->openStatus;
    // Only Ok creates a transport; a status other than Ok and Busy leaves the strings unset too.
    if (opened.status == OpenStatus::Ok || opened.status == OpenStatus::Busy)
        opened.strings = found->strings;
    if (opened.status == OpenStatus::Ok)
        opened.transport = std::make_unique<SharedTransport>(found->device);
    return opened;
}

} // namespace ovxusb::test
