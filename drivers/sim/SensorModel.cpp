/*
 * Builds a sensor in two steps, first the settings and then the defect sites worked out from them;
 * when either step fails, the caller gets null and the sensor is not built.
 */
#include "SensorModel.h"

#include "DefectPlacement.h"
#include "SensorSettings.h"
#include "SimulatedSensor.h"

namespace ovxsim {

std::unique_ptr<SensorModel> SensorModel::fromToml(const toml::value* sensorTable, std::string& error)
{
    std::optional<SensorSettings> settings = SensorSettings::fromToml(sensorTable, error);
    if (!settings)
        return nullptr;
    std::optional<std::vector<DefectSpec>> sites = DefectPlacement::place(*settings, error);
    if (!sites)
        return nullptr;
    return std::make_unique<SimulatedSensor>(std::move(*settings), DefectPlacement::pixelsOf(*sites));
}

} // namespace ovxsim
