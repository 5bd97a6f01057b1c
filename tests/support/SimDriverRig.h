#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/EnvironmentValue.h"
#include "support/WorkDir.h"

namespace pixadj {
class CameraLink;
}

namespace pixadj::test {

// One line of the simulated driver's trace: the command it received and the
// key=value fields it wrote for it.
struct TraceLine {
    int command = 0;
    std::map<std::string, std::string> fields;
    std::string text;

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    std::string field(const std::string& key) const;
    // A decimal field, or a hexadecimal one ("op", "rc"); 0 when absent.
    uint64_t number(const std::string& key) const;
    uint32_t operation() const { return static_cast<uint32_t>(number("op")); }
};

// Points the camera link at the simulated driver for the object's lifetime:
// PIXADJ_DRIVER_DIR names the simulator's build folder, and a scenario,
// trace and state file live in a fresh working directory. Every variable it
// sets is restored when it is destroyed.
class SimDriverRig {
public:
    explicit SimDriverRig(const std::string& scenario = {});
    ~SimDriverRig();
    SimDriverRig(const SimDriverRig&) = delete;
    SimDriverRig& operator=(const SimDriverRig&) = delete;

    // Sets an environment variable until the rig ends; an empty value unsets it.
    void setEnvironment(const std::string& name, const std::string& value);
    void writeScenario(const std::string& scenario) const;

    const WorkDir& dir() const { return dir_; }

    // Opens the link as a run does (reset, bind, find, open); 1 when every
    // step succeeded.
    static int openLink(CameraLink& link);

    // Every line traced so far, and those of command 5 alone.
    std::vector<TraceLine> trace() const;
    std::vector<TraceLine> transactions() const;
    // The lines traced after the first `skip` ones.
    std::vector<TraceLine> traceAfter(std::size_t skip) const;

private:
    WorkDir dir_;
    // In the order set; put back from the last.
    std::vector<std::unique_ptr<EnvironmentValue>> settings_;
};

} // namespace pixadj::test
