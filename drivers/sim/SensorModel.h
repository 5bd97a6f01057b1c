#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <toml.hpp>

namespace ovxsim {

// What the camera body was set to when the shutter was released.
struct ExposureRequest {
    uint32_t shutter = 0;    // PROP_SHUTTER value
    uint16_t iso = 100;      // ExposureIndex
    uint16_t aperture = 0;   // FNumber
    uint32_t frameIndex = 0; // counts the releases since the driver opened
};

// The simulated sensor: makes the RAW file of one exposure (big-endian TIFF,
// 3904 x 2616 12-bit CFA samples), applying the camera's defect table as the
// camera's correction would.
class SensorModel {
public:
    virtual ~SensorModel() = default;

    // Builds the model from the scenario's [sensor] table (null: defaults).
    // Returns null and fills error (naming the key) when the table is bad.
    [[nodiscard]] static std::unique_ptr<SensorModel> fromToml(const toml::value* sensorTable, std::string& error);

    // The RAW file of one exposure. defectTable is camera area 3 as it stands.
    virtual std::vector<uint8_t> makeRawFile(const ExposureRequest& exposure,
                                             const std::vector<uint8_t>& defectTable) const = 0;
};

} // namespace ovxsim
