#include "DriverChoice.h"

#include <cstdio>

#include "CommandLayout.h"
#include "platform/NativeLibrary.h"

namespace pixadj::tool {

std::optional<DriverChoice> chooseDriver(const std::string& driver, const char* command)
{
    if (driver == "sim" || driver == "usb") {
        std::optional<CommandLayout> layout = CommandLayout::find(command);
        if (!layout)
            return std::nullopt;
        const std::string& drivers = layout->driversDirectory;
        if (driver == "sim")
            return DriverChoice{NativeLibrary::join(drivers, "sim"), "the SIMULATED camera"};
        return DriverChoice{NativeLibrary::join(drivers, "usb"), "a real camera over USB"};
    }
    std::string resolved = NativeLibrary::resolvedDirectory(driver);
    if (resolved.empty()) {
        std::fprintf(stderr, "%s: --driver %s: no such directory\n", command, driver.c_str());
        return std::nullopt;
    }
    return DriverChoice{resolved, "the driver library in"};
}

} // namespace pixadj::tool
