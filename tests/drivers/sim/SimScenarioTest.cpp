// Every example scenario is one the simulated camera accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "sim/Scenario.h"
#include "sim/SensorModel.h"

namespace {

// Tries the example files through both stages, the scenario parser and then the sensor model,
// because the first leaves the sensor table unchecked for the second.
TEST(SimScenarioTest, ExampleScenariosAreAccepted)
{
    const std::filesystem::path folder = std::filesystem::path(PIXADJ_SOURCE_DIR) / "examples" / "scenarios";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".toml")
            continue;
        ++seen;
        std::string error;
        const std::optional<ovxsim::Scenario> scenario = ovxsim::Scenario::fromFile(entry.path().string(), error);
        ASSERT_TRUE(scenario) << entry.path() << ": " << error;
        // A scenario without a sensor table passes null, which stands for the default sensor.
        EXPECT_TRUE(ovxsim::SensorModel::fromToml(scenario->sensor ? &*scenario->sensor : nullptr, error))
            << entry.path() << ": " << error;
    }
    // Without this minimum, an empty folder would let the test pass with nothing checked.
    EXPECT_GE(seen, 5);
}

// A missing devices key gives one device with the camera's names, while an explicit empty list
// gives none. In the last case one device overrides the maker and the other the model, and what
// they omit falls back separately.
TEST(SimScenarioTest, DevicesTakeTheCameraMakerAndModelUnlessNamed)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> devices; // maker, model
    };
    const std::vector<Case> cases{
        {"", {{"OVXIM", "T740 (simulated)"}}},
        {"[camera]\nmaker = \"ABCDE\"\nmodel = \"M\"\n", {{"ABCDE", "M"}}},
        {"devices = []\n", {}},
        {"[camera]\nmaker = \"ABCDE\"\n[[devices]]\nmaker = \"OTHER\"\n[[devices]]\nmodel = \"X\"\n",
         {{"OTHER", "T740 (simulated)"}, {"ABCDE", "X"}}},
    };
    for (const Case& c : cases) {
        std::string error;
        std::istringstream in(c.text);
        const std::optional<ovxsim::Scenario> scenario = ovxsim::Scenario::fromToml(toml::parse(in), error);
        ASSERT_TRUE(scenario) << error;
        std::vector<std::pair<std::string, std::string>> devices;
        for (const ovxsim::DeviceSpec& device : scenario->devices)
            devices.emplace_back(device.maker, device.model);
        EXPECT_EQ(devices, c.devices) << c.text;
    }
}

} // namespace
