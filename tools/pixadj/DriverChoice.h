#pragma once

#include <optional>
#include <string>

namespace pixadj::tool {

// Which driver a command's --driver option names.
struct DriverChoice {
    std::string directory; // absolute
    std::string kind;      // for the operator: "the SIMULATED camera", ...
};

// The directory of the running pixadj executable, or empty.
std::string commandDirectory();

// sim: <command dir>/drivers/sim; usb: <command dir>/drivers/usb; anything
// else an existing directory. Nothing, with the reason on standard error
// (prefixed by command), when it cannot be resolved.
std::optional<DriverChoice> chooseDriver(const std::string& driver, const char* command);

} // namespace pixadj::tool
