// Placeholder until the sensor is built: a tiny file without a picture.
#include "SensorModel.h"

namespace ovxsim {

namespace {

class PlaceholderSensor : public SensorModel {
public:
    std::vector<uint8_t> makeRawFile(const ExposureRequest&, const std::vector<uint8_t>&) const override
    {
        return std::vector<uint8_t>(64, 0);
    }
};

} // namespace

std::unique_ptr<SensorModel> SensorModel::fromToml(const toml::value*, std::string&)
{
    return std::make_unique<PlaceholderSensor>();
}

} // namespace ovxsim
