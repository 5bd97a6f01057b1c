#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ovxusb {

// The texts of a PTP DeviceInfo dataset that identify the camera. Texts are
// kept as printable ASCII: any other character becomes '?'.
struct DeviceInfoDataset {
    std::string manufacturer;
    std::string model;
    std::string deviceVersion;
    std::string serialNumber;

    // Walks the dataset's fields up to SerialNumber; nothing when it ends
    // before them or a field runs past its end.
    [[nodiscard]] static std::optional<DeviceInfoDataset> parse(const uint8_t* data, std::size_t size);
};

// Printable ASCII of a text from the camera or its descriptors, the rest '?'.
std::string printableAscii(const std::u16string& text);

} // namespace ovxusb
