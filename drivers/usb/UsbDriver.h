#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "CameraSession.h"
#include "UsbBus.h"
#include "ovx/driver.h"

namespace ovxusb {

// The driver's commands over a bus of Still Image interfaces:
// 1 opens the bus, 2 lists its interfaces, 3 tells maker, model and serial of
// one, 4 claims it and opens a PTP session, 5 runs one transaction, 6 closes
// the session, 7 the bus. Every transaction ends before command 5 returns:
// the driver never reports one as pending.
class UsbDriver {
public:
    using BusFactory = std::function<std::unique_ptr<UsbBus>()>;

    explicit UsbDriver(BusFactory busFactory, ChannelTimeouts timeouts = {}, WaitClock& clock = WaitClock::system());
    ~UsbDriver();
    UsbDriver(const UsbDriver&) = delete;
    UsbDriver& operator=(const UsbDriver&) = delete;

    // OvDriverEntry: the driver status, OVX_OK or an OVX_ERROR_ value.
    [[nodiscard]] uint32_t command(uint32_t number, void* block, uint32_t driverRef);

private:
    [[nodiscard]] uint32_t openDriver(OvxOpenDriverBlock& block);
    [[nodiscard]] uint32_t enumerateDevices(OvxEnumDevicesBlock& block);
    [[nodiscard]] uint32_t deviceInformation(OvxDeviceInfoBlock& block);
    [[nodiscard]] uint32_t openDevice(OvxOpenDeviceBlock& block);
    [[nodiscard]] uint32_t transaction(TransactionBlock& block);
    [[nodiscard]] uint32_t closeDevice(OvxCloseDeviceBlock& block);
    void closeDriver();

    bool known(uint32_t deviceId);
    [[nodiscard]] uint32_t readInformation(uint32_t deviceId, DeviceInformationBlock& information);

    std::mutex mutex_;
    BusFactory busFactory_;
    ChannelTimeouts timeouts_;
    WaitClock& clock_;
    std::unique_ptr<UsbBus> bus_; // null while the driver is closed
    uint32_t driverRef_ = 0;
    uint32_t lastDriverRef_ = 0;
    uint32_t lastSessionHandle_ = 0;
    std::vector<uint32_t> devices_; // of the last enumeration
    struct OpenDevice {
        uint32_t deviceId;
        std::unique_ptr<CameraSession> session;
    };
    std::map<uint32_t, OpenDevice> sessions_; // by session handle
};

} // namespace ovxusb
