#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "DriverChoice.h"
#include "InstallLayout.h"
#include "camera/DeviceDirectory.h"
#include "ovx/driver.h"

namespace pixadj::tool {

namespace {

const char* statusMeaning(uint32_t status)
{
    switch (status) {
    case OVX_ERROR_NO_DEVICE:
        return "the device is gone";
    case OVX_ERROR_ACCESS:
        return "no access to the device: install the udev rule (scripts/install-udev-rule.sh)";
    case OVX_ERROR_IO:
        return "the device does not answer, or another program holds it";
    case OVX_ERROR_TIMEOUT:
        return "the device does not answer in time";
    case OVX_ERROR_INTERNAL:
        return "the driver failed inside (out of memory)";
    default:
        return "the driver refused";
    }
}

} // namespace

CommandAction addDevicesCommand(CLI::App& pixadj)
{
    auto driver = std::make_shared<std::string>("sim");
    CLI::App* command = pixadj.add_subcommand("devices", "list the devices a driver enumerates");
    command
        ->add_option("--driver", *driver,
                     std::string("the simulated camera (sim, the default), cameras over USB (usb), or a directory "
                                 "holding the driver library; sim/ and usb/ are ") +
                         DRIVERS_WHERE)
        ->type_name("sim|usb|DIR");
    command->footer("Lists the devices that a driver library enumerates, with the maker's name (the five "
                    "characters the module compares), model and serial number.\n\n"
                    "Exit status: 0 the list (empty too), 1 the driver failed, 2 a usage error or no driver library.");

    return [driver] {
        std::optional<DriverChoice> choice = chooseDriver(*driver, "pixadj devices");
        if (!choice)
            return EXIT_USAGE;
        std::string error;
        std::unique_ptr<DeviceDirectory> directory = DeviceDirectory::load(choice->directory, error);
        if (!directory) {
            std::fprintf(stderr, "pixadj devices: %s\n", error.c_str());
            return EXIT_USAGE;
        }
        std::printf("Driver: %s, %s\n", choice->kind.c_str(), directory->libraryPath().c_str());

        std::vector<ListedDevice> devices;
        if (!directory->list(devices, error)) {
            std::fprintf(stderr, "pixadj devices: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        if (devices.empty()) {
            std::printf("No device found.\n");
            return EXIT_DONE;
        }
        std::printf("%zu device%s:\n", devices.size(), devices.size() == 1 ? "" : "s");
        for (const ListedDevice& device : devices) {
            if (device.status != OVX_OK) {
                std::printf("  0x%08X  information not readable (status %u: %s)\n", device.identifier, device.status,
                            statusMeaning(device.status));
                continue;
            }
            std::printf("  0x%08X  maker \"%s\"  model \"%s\"  serial \"%s\"\n", device.identifier,
                        device.maker.c_str(), device.model.c_str(), device.serial.c_str());
        }
        return EXIT_DONE;
    };
}

} // namespace pixadj::tool
