#include "DriverChoice.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace pixadj::tool {

std::string commandDirectory()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string executable(path, static_cast<std::size_t>(length));
    return executable.substr(0, executable.rfind('/'));
}

std::optional<DriverChoice> chooseDriver(const std::string& driver, const char* command)
{
    if (driver == "sim" || driver == "usb") {
        std::string here = commandDirectory();
        if (here.empty()) {
            std::fprintf(stderr, "%s: cannot tell where this command is installed\n", command);
            return std::nullopt;
        }
        if (driver == "sim")
            return DriverChoice{here + "/drivers/sim", "the SIMULATED camera"};
        return DriverChoice{here + "/drivers/usb", "a real camera over USB"};
    }
    char* resolved = realpath(driver.c_str(), nullptr);
    struct stat info {};
    if (!resolved || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::free(resolved);
        std::fprintf(stderr, "%s: --driver %s: no such directory\n", command, driver.c_str());
        return std::nullopt;
    }
    DriverChoice choice{resolved, "the driver library in"};
    std::free(resolved);
    return choice;
}

} // namespace pixadj::tool
