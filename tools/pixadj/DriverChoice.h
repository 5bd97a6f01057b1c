#pragma once

#include <optional>
#include <string>

namespace pixadj::tool {

// Which driver a command's --driver option names.
struct DriverChoice {
    std::string directory; // absolute
    std::string kind;      // for the operator: "the SIMULATED camera", ...
};

// sim and usb: those folders of the command's driver directory (drivers/ in
// a build tree, ${libdir}/pixadj/drivers installed; see CommandLayout);
// anything else an existing directory. Nothing, with the reason on standard
// error (prefixed by command), when it cannot be resolved.
std::optional<DriverChoice> chooseDriver(const std::string& driver, const char* command);

} // namespace pixadj::tool
