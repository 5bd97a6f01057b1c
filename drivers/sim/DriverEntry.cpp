// The exported entry point of the simulated driver libraries.
#include <cstdio>

#include "SimDriver.h"
#include "ovx/driver.h"

namespace {

// Made at the first command, destroyed when the library is unloaded (which
// ends whatever session is still open and joins the driver's threads).
ovxsim::SimDriver& driver()
{
    static ovxsim::SimDriver instance;
    return instance;
}

} // namespace

// The host's process is not ours to end: nothing thrown inside (an
// allocation that failed) crosses into it. The command answers
// OVX_ERROR_INTERNAL; a command 5 that had begun may have changed camera
// memory, as a camera that loses a transaction half-way may have.
extern "C" OVX_DRIVER_EXPORT uint32_t OVX_DRIVER_CALL OvDriverEntry(uint32_t command, void* block, uint32_t driverRef)
{
    try {
        return driver().entry(command, block, driverRef);
    } catch (...) {
        std::fprintf(stderr, "ovxsim: command %u failed inside the driver (out of memory)\n", command);
        return OVX_ERROR_INTERNAL;
    }
}
