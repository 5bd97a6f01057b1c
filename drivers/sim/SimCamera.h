#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CameraMemory.h"
#include "Scenario.h"
#include "SensorModel.h"
#include "ovx/driver.h"

namespace ovxsim {

// The camera behind the driver: answers every PTP and vendor operation of the
// station's operation set with a PTP response code, as a camera would.
//
// How it answers beyond OK: an operation it does not know 0x2005; a wrong
// parameter count or value, a data phase in the wrong direction or of the
// wrong length, or a memory range outside its area 0x201D; an unknown device
// property 0x200A; an object handle without a picture behind it 0x2009;
// DeviceReady while busy after a release 0x2019; a flash update that cannot
// be stored 0x2002.
class SimCamera {
public:
    // scenario is borrowed and must outlive the camera. statePath: where a
    // flash update stores areas 3 and 5 (empty: nowhere).
    SimCamera(const Scenario& scenario, CameraMemory memory, std::unique_ptr<SensorModel> sensor,
              std::string statePath);

    // One transaction. data is the data phase: filled for DATA_IN, read for
    // DATA_OUT, empty without one. Returns the response code.
    [[nodiscard]] uint16_t answer(const OperationBlock& operation, uint32_t direction, std::span<uint8_t> data);

    // The device whose session is open: GetDeviceInfo names its maker, model
    // and serial.
    void attach(const DeviceSpec& device, std::string serial);

    // The memory as the flash holds it when a session opens: another
    // process's session may have flashed the camera since the driver was
    // opened. The scenario's body flag is written over it, as at the start.
    void loadFlash(CameraMemory memory);

    const CameraMemory& memory() const { return memory_; }

private:
    struct Property {
        uint32_t size;
        uint32_t value;
    };

    [[nodiscard]] uint16_t getDeviceInfo(std::span<uint8_t> data) const;
    [[nodiscard]] uint16_t readMemory(uint32_t area, const OperationBlock& operation, std::span<uint8_t> data) const;
    [[nodiscard]] uint16_t writeMemory(uint32_t area, const OperationBlock& operation, std::span<const uint8_t> data);
    [[nodiscard]] uint16_t getProperty(uint32_t code, std::span<uint8_t> data) const;
    [[nodiscard]] uint16_t setProperty(uint32_t code, std::span<const uint8_t> data);
    [[nodiscard]] uint16_t flashUpdate();
    [[nodiscard]] uint16_t startRelease();
    [[nodiscard]] uint16_t deviceReady();
    [[nodiscard]] uint16_t getEvents(std::span<uint8_t> data);
    [[nodiscard]] uint16_t getObjectInfo(uint32_t handle, std::span<uint8_t> data) const;
    [[nodiscard]] uint16_t getObject(uint32_t handle, std::span<uint8_t> data) const;

    uint32_t propertyValue(uint16_t code) const;

    const Scenario& scenario_;
    CameraMemory memory_;
    std::unique_ptr<SensorModel> sensor_;
    std::string statePath_;
    DeviceSpec device_;
    std::string serial_;
    std::map<uint16_t, Property> properties_;

    // The release in progress and the picture it left.
    uint32_t releases_ = 0;
    uint32_t busyLeft_ = 0;
    uint32_t fetchesLeft_ = 0;
    bool eventDue_ = false;
    bool pictureReady_ = false;
    std::vector<uint8_t> picture_;
};

} // namespace ovxsim
