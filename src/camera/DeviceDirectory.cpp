/*
 * Loads a driver library, finds its single entry point and lists the devices it enumerates. The
 * object built by load keeps the library handle until its destructor closes it, so the entry point
 * stays callable for the object's whole life. Each listing opens the driver, passes the reference
 * it got to every later command, and closes the driver before returning.
 */
#include "camera/DeviceDirectory.h"

#include <algorithm>
#include <cstring>

#include "camera/DeviceTexts.h"
#include "platform/NativeLibrary.h"

namespace pixadj {

namespace {

// In order of preference: the second is tried only when the first cannot be opened.
constexpr const char* LIBRARIES[] = {"OvxPTPDi", "OvxPTP"};

std::string failure(const char* what, uint32_t status)
{
    return std::string(what) + " failed with driver status " + std::to_string(status);
}

} // namespace

std::unique_ptr<DeviceDirectory> DeviceDirectory::load(const std::string& directory, std::string& error)
{
    for (const char* libraryName : LIBRARIES) {
        const std::string name = LibraryLoader::fileName(libraryName);
        LibraryLoader::Handle library = LibraryLoader::openFrom(directory, name);
        if (!library)
            continue;
        auto entry = reinterpret_cast<OvDriverEntryFunction>(LibraryLoader::symbol(library, "OvDriverEntry"));
        // A library that opens but lacks the entry point ends the search; the next name is not
        // tried.
        if (!entry) {
            LibraryLoader::close(library);
            error = NativeLibrary::join(directory, name) + " exports no OvDriverEntry";
            return nullptr;
        }
        auto loaded = std::make_unique<DeviceDirectory>(entry, NativeLibrary::join(directory, name));
        loaded->library_ = library;
        return loaded;
    }
    error = "no driver library (" + LibraryLoader::fileName(LIBRARIES[0]) + " or " +
            LibraryLoader::fileName(LIBRARIES[1]) + ") can be loaded from " + directory;
    return nullptr;
}

DeviceDirectory::DeviceDirectory(OvDriverEntryFunction entry, std::string libraryPath)
    : entry_(entry), libraryPath_(std::move(libraryPath))
{
}

DeviceDirectory::~DeviceDirectory()
{
    LibraryLoader::close(library_);
}

bool DeviceDirectory::list(std::vector<ListedDevice>& devices, std::string& error)
{
    devices.clear();
    OvxOpenDriverBlock open{};
    std::memcpy(open.tag, OVX_DRIVER_TAG, sizeof open.tag);
    // A failed open returns without the close command, since closeDriver needs the reference that
    // only a successful open supplies.
    if (uint32_t status = entry_(CMD_OPEN_DRIVER, &open, 0); status != OVX_OK) {
        error = failure("opening the driver (command 1)", status);
        return false;
    }
    const uint32_t driverRef = open.driverRef;
    auto closeDriver = [&] {
        OvxCloseDriverBlock close{};
        entry_(CMD_CLOSE_DRIVER, &close, driverRef);
    };

    // The null buffer makes this a query for the count alone, which then sizes identifiers for the
    // second call.
    OvxEnumDevicesBlock count{OVX_ENUM_SELECTOR, 0, nullptr};
    uint32_t status = entry_(CMD_ENUM_DEVICES, &count, driverRef);
    std::vector<uint32_t> identifiers(count.count);
    OvxEnumDevicesBlock enumeration{OVX_ENUM_SELECTOR, count.count, identifiers.data()};
    // With no devices the second call is skipped, and the listing succeeds with an empty result.
    if (status == OVX_OK && count.count > 0)
        status = entry_(CMD_ENUM_DEVICES, &enumeration, driverRef);
    if (status != OVX_OK) {
        closeDriver();
        error = failure("enumerating the devices (command 2)", status);
        return false;
    }
    // Devices that came or went between the two calls: the second one counts.
    identifiers.resize(std::min(identifiers.size(), std::size_t{enumeration.count}));

    for (uint32_t identifier : identifiers) {
        ListedDevice device;
        device.identifier = identifier;
        // Asked twice like the enumeration: first with a null info pointer, then with the same
        // block, as the driver left it, pointing at the local structure.
        OvxDeviceInfoBlock block{identifier, 0, 0, nullptr};
        DeviceInformationBlock information{};
        device.status = entry_(CMD_DEVICE_INFO, &block, driverRef);
        if (device.status == OVX_OK) {
            block.info = reinterpret_cast<uint8_t*>(&information);
            device.status = entry_(CMD_DEVICE_INFO, &block, driverRef);
        }
        // A device whose information cannot be read is still listed, with its failing status and
        // empty texts, and does not fail the whole listing.
        if (device.status == OVX_OK) {
            DeviceTexts texts = DeviceTexts::of(information);
            device.maker = std::move(texts.maker);
            device.model = std::move(texts.model);
            device.serial = std::move(texts.serial);
        }
        devices.push_back(device);
    }
    closeDriver();
    return true;
}

} // namespace pixadj
