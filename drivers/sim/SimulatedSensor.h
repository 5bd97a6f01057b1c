#pragma once

#include <vector>

#include "DefectPlacement.h"
#include "PackedFrame.h"
#include "RawTiffWriter.h"
#include "SensorModel.h"
#include "SensorSettings.h"

namespace ovxsim {

// The sensor behind the simulated camera: renders each exposure (level from
// shutter and ISO, plane gains, shading, seeded noise, the injected defects),
// corrects the pixels that the camera's defect table lists and wraps the
// picture in the RAW file.
class SimulatedSensor final : public SensorModel {
public:
    SimulatedSensor(SensorSettings settings, std::vector<DefectPixel> defects);

    std::vector<uint8_t> makeRawFile(const ExposureRequest& exposure,
                                     const std::vector<uint8_t>& defectTable) const override;

    // The picture as read out, before the camera's correction.
    void render(const ExposureRequest& exposure, PackedFrame& frame) const;

private:
    void save(const std::vector<uint8_t>& file) const;

    SensorSettings settings_;
    std::vector<DefectPixel> defects_; // sorted by row, then column
    RawTiffWriter writer_;
};

} // namespace ovxsim
