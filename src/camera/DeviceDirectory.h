#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovx/driver.h"
#include "platform/LibraryLoader.h"

namespace pixadj {

// One device as a driver enumerates and describes it.
struct ListedDevice {
    uint32_t identifier = 0;
    // The status of its information (command 3); the texts are empty unless 0.
    uint32_t status = 0;
    std::string maker; // the five bytes the module compares
    std::string model;
    std::string serial;
};

// Lists what a driver library enumerates (commands 1, 2, 3 and 7), for the
// operator's tools; the adjustment itself binds its driver in CameraLink.
class DeviceDirectory {
public:
    // Loads libOvxPTPDi.so, else libOvxPTP.so, from an absolute directory;
    // null with the reason in error.
    static std::unique_ptr<DeviceDirectory> load(const std::string& directory, std::string& error);

    // Over an entry point that needs no library.
    explicit DeviceDirectory(OvDriverEntryFunction entry, std::string libraryPath = {});
    ~DeviceDirectory();
    DeviceDirectory(const DeviceDirectory&) = delete;
    DeviceDirectory& operator=(const DeviceDirectory&) = delete;

    const std::string& libraryPath() const { return libraryPath_; }

    // Every enumerated device in the driver's order; false, with the failing
    // command and its status in error, when the driver cannot be opened or
    // cannot enumerate. The driver is closed again either way.
    [[nodiscard]] bool list(std::vector<ListedDevice>& devices, std::string& error);

private:
    OvDriverEntryFunction entry_;
    std::string libraryPath_;
    LibraryLoader::Handle library_ = nullptr;
};

} // namespace pixadj
