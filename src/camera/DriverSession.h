#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ovx/driver.h"
#include "platform/LibraryLoader.h"

namespace pixadj {

// The module-wide driver state: one set per process, so the module serves
// one camera at a time. Everything starts at zero (none) when the module is
// loaded; CameraLink binds, opens and closes it.
struct DriverSession {
    LibraryLoader::Handle driverModule = nullptr;
    OvDriverEntryFunction driverEntry = nullptr;
    // True when libOvxPTP.so was loaded, false for libOvxPTPDi.so.
    bool primaryLibrary = false;
    uint32_t driverRef = 0;
    uint32_t deviceId = 0;
    uint32_t sessionHandle = 0;

    // For the run report: the library bound (absolute path) and the
    // information block of the device chosen, as the driver gave them.
    std::string libraryPath;
    bool deviceChosen = false;
    DeviceInformationBlock chosenInformation{};

    // Written by whatever ends a pending transaction, possibly on a driver
    // thread, and read afresh by the waiting thread at every look.
    std::atomic<uint32_t> completionFlag{0};
    std::atomic<uint32_t> completionStatus{0};

    // The blocks of the transaction in flight. They live as long as the
    // module, so that a driver ending a transaction after the wait for it
    // gave up writes into memory that is still ours, never into a returned
    // call's stack.
    TransactionBlock transaction{};
    OperationBlock request{};
    ResponseBlock response{};
};

// The one instance.
DriverSession& driverSession();

// The event callback handed to the driver when the device is opened; the
// driver may call it from a thread of its own. OVX_EVENT_TRANSACTION_DONE
// ends the pending transaction with the driver status in value2; the module
// does not act on any other event.
void OVX_DRIVER_CALL onDriverEvent(uint32_t value1, uint32_t value2);

} // namespace pixadj
