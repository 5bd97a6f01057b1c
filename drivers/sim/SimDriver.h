#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace ovxsim {

// The simulated driver behind OvDriverEntry: the seven commands with their
// parameter blocks, from command 1 (which reads the scenario and the state
// file) to command 7 (which forgets everything but the state file).
class SimDriver {
public:
    SimDriver();
    ~SimDriver();
    SimDriver(const SimDriver&) = delete;
    SimDriver& operator=(const SimDriver&) = delete;

    uint32_t entry(uint32_t command, void* block, uint32_t driverRef);

private:
    class Session;

    std::mutex mutex_;
    std::unique_ptr<Session> session_; // from command 1 to command 7
};

} // namespace ovxsim
