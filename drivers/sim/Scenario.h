#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <toml.hpp>

namespace ovxsim {

// One attached device as command 2 enumerates it.
struct DeviceSpec {
    std::string maker; // 5 ASCII characters
    std::string model;
    bool failInfo = false; // command 3 fails for this device
};

enum class PendingKind {
    none,
    complete,
    never
};

// An injected fault: the first whose command/operation/use matches wins.
struct FaultSpec {
    uint32_t command = 5;
    std::optional<uint16_t> operation; // command 5 only; none = any operation
    uint32_t use = 0;                  // 1-based use; 0 = every use
    uint32_t status = 0;               // non-zero: answer with this driver status
    std::optional<uint16_t> response;  // command 5: answer with this response code
    PendingKind pending = PendingKind::none;
    uint32_t line = 0; // where the fault stands in the scenario file
};

// How the simulated camera behaves in one driver session (see SCENARIO.md).
struct Scenario {
    std::string maker = "OVXIM";
    std::string model = "T740 (simulated)";
    uint8_t bodyFlag = 0;
    uint32_t busyCount = 2;
    uint32_t eventFetches = 1;
    uint16_t captureEvent = 0xC001;
    std::vector<uint16_t> otherEvents{0x4006};
    std::optional<uint32_t> eventCount; // the count claimed by the list with the capture event
    std::vector<DeviceSpec> devices{DeviceSpec{"OVXIM", "T740 (simulated)", false}};
    std::vector<FaultSpec> faults;
    std::optional<toml::value> sensor; // the [sensor] table, handed to the SensorModel

    // Reads a scenario file. On a bad file returns nothing and fills error with
    // one line naming the key and its line.
    [[nodiscard]] static std::optional<Scenario> fromFile(const std::string& path, std::string& error);
    [[nodiscard]] static std::optional<Scenario> fromToml(const toml::value& root, std::string& error);
};

} // namespace ovxsim
