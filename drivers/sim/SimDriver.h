#pragma once

#include <cstdint>
#include <memory>

#include "Lock.h"
#include "ovx/driver.h"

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

    // OvDriverEntry: the driver status, OVX_OK or an OVX_ERROR_ value. Every
    // command writes one trace line.
    [[nodiscard]] uint32_t entry(uint32_t command, void* block, uint32_t driverRef);

private:
    class Session;

    // Why a command other than 1 cannot run: an unknown command, no open
    // driver or another driver reference, no block; OVX_OK when it can.
    [[nodiscard]] uint32_t refusal(uint32_t command, const void* block, uint32_t driverRef) const;
    // The status of a fault the scenario injects into this use of the command.
    [[nodiscard]] uint32_t injected(uint32_t command);

    // One handler per command: checks what only it checks, answers with the
    // injected fault or the session's work, and writes the command's trace line.
    [[nodiscard]] uint32_t openDriver(OvxOpenDriverBlock* block);
    [[nodiscard]] uint32_t enumerateDevices(OvxEnumDevicesBlock& block);
    [[nodiscard]] uint32_t deviceInfo(OvxDeviceInfoBlock& block);
    [[nodiscard]] uint32_t openDevice(OvxOpenDeviceBlock& block);
    [[nodiscard]] uint32_t transaction(TransactionBlock& block);
    [[nodiscard]] uint32_t closeDevice(const OvxCloseDeviceBlock& block);
    [[nodiscard]] uint32_t closeDriver();

    Lock lock_;
    std::unique_ptr<Session> session_; // from command 1 to command 7
};

} // namespace ovxsim
