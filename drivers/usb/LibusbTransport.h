#pragma once

#include <cstdint>
#include <mutex>

#include "UsbTransport.h"

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

namespace ovxusb {

// Where a Still Image interface's pipes are.
struct InterfaceEndpoints {
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
    uint8_t bulkIn = 0;
    uint8_t bulkOut = 0;
    uint8_t interruptIn = 0; // 0: the interface has none
    uint16_t bulkInPacket = 0;
    uint16_t bulkOutPacket = 0;
    uint16_t interruptPacket = 0;
};

// The transport over a libusb device handle whose interface is claimed.
class LibusbTransport : public UsbTransport {
public:
    // Takes over the handle: the interface is released (a detached kernel
    // driver attached again) and the handle closed when destroyed.
    LibusbTransport(libusb_context* context, libusb_device_handle* handle, const InterfaceEndpoints& endpoints);
    ~LibusbTransport() override;
    LibusbTransport(const LibusbTransport&) = delete;
    LibusbTransport& operator=(const LibusbTransport&) = delete;

    [[nodiscard]] TransferResult bulkOut(const uint8_t* data, std::size_t length, uint32_t timeoutMs) override;
    [[nodiscard]] TransferResult bulkIn(uint8_t* data, std::size_t capacity, uint32_t timeoutMs) override;
    [[nodiscard]] TransferResult interruptIn(uint8_t* data, std::size_t capacity) override;
    void cancelInterrupt() override;
    [[nodiscard]] TransferResult controlIn(ClassRequest request, uint8_t* data, std::size_t capacity,
                                           uint32_t timeoutMs) override;
    [[nodiscard]] TransferResult controlOut(ClassRequest request, const uint8_t* data, std::size_t length,
                                            uint32_t timeoutMs) override;
    [[nodiscard]] TransferStatus clearHalt(Pipe pipe) override;
    std::size_t packetSize(Pipe pipe) const override;
    uint8_t endpointAddress(Pipe pipe) const override;

    // The transfer status of a libusb error code (0 is Ok).
    [[nodiscard]] static TransferStatus statusOf(int libusbError);

private:
    [[nodiscard]] TransferResult bulk(uint8_t endpoint, uint8_t* data, std::size_t length, uint32_t timeoutMs);
    [[nodiscard]] TransferResult control(uint8_t requestType, ClassRequest request, uint8_t* data, std::size_t length,
                                         uint32_t timeoutMs);

    libusb_context* context_;
    libusb_device_handle* handle_;
    InterfaceEndpoints endpoints_;

    std::mutex interruptMutex_;
    libusb_transfer* interruptTransfer_ = nullptr; // the one in flight
    bool interruptCancelled_ = false;
};

} // namespace ovxusb
