/*
 * Finds camera interfaces among the devices libusb lists and opens one of them by identifier.
 * enumerate() walks the devices' active configurations, picks settings with a bulk pair, and
 * stores device reference, endpoints and string indexes in found_ under a number derived from the
 * place on the bus. open() looks that number up, so it finds only what the latest enumeration
 * stored; it then reads the strings, claims the interface and hands the libusb handle to a
 * LibusbTransport. The transports keep using this bus's libusb context, so the bus must outlive
 * them.
 */
#include "LibusbBus.h"

#include <algorithm>
#include <array>
#include <libusb.h>

#include "DeviceInfoDataset.h"

namespace ovxusb {

namespace {

constexpr uint8_t STILL_IMAGE_CLASS = 6;
constexpr uint8_t STILL_IMAGE_SUBCLASS = 1;
constexpr uint8_t STILL_IMAGE_PROTOCOL = 1;
constexpr int MAX_PORT_DEPTH = 7;
constexpr int PACKED_PORT_DEPTH = 5;
// Bits 10 to 0 of wMaxPacketSize are the packet size; the bits above them count extra transactions
// per microframe. A raw 0x1400 thus gives 0x400, or 1024 bytes.
constexpr uint16_t PACKET_SIZE_MASK = 0x07FF;

bool declaresStillImage(uint8_t kind, uint8_t subclass, uint8_t protocol)
{
    return kind == STILL_IMAGE_CLASS && subclass == STILL_IMAGE_SUBCLASS && protocol == STILL_IMAGE_PROTOCOL;
}

// The pipes of one alternate setting; false without a bulk pair.
[[nodiscard]] bool findEndpoints(const libusb_interface_descriptor& setting, InterfaceEndpoints& endpoints)
{
    // Starting from zeros matters: address 0 stands for "not found yet" below, so the first
    // endpoint of each kind wins. A bulk or interrupt endpoint cannot have address 0, which
    // belongs to the control pipe.
    endpoints = InterfaceEndpoints{};
    endpoints.interfaceNumber = setting.bInterfaceNumber;
    endpoints.alternateSetting = setting.bAlternateSetting;
    for (int i = 0; i < setting.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[i];
        const int kind = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
        const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
        const uint16_t packet = endpoint.wMaxPacketSize & PACKET_SIZE_MASK;
        if (kind == LIBUSB_TRANSFER_TYPE_BULK && in && !endpoints.bulkIn) {
            endpoints.bulkIn = endpoint.bEndpointAddress;
            endpoints.bulkInPacket = packet;
        } else if (kind == LIBUSB_TRANSFER_TYPE_BULK && !in && !endpoints.bulkOut) {
            endpoints.bulkOut = endpoint.bEndpointAddress;
            endpoints.bulkOutPacket = packet;
        } else if (kind == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && !endpoints.interruptIn) {
            endpoints.interruptIn = endpoint.bEndpointAddress;
            endpoints.interruptPacket = packet;
        }
    }
    return endpoints.bulkIn && endpoints.bulkOut;
}

// Folds open, claim and alternate setting errors into one status. An interface that is not there
// counts as a missing device.
[[nodiscard]] OpenStatus openStatusOf(int libusbError)
{
    switch (libusbError) {
    case LIBUSB_SUCCESS:
        return OpenStatus::Ok;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return OpenStatus::NoDevice;
    case LIBUSB_ERROR_ACCESS:
        return OpenStatus::Access;
    case LIBUSB_ERROR_BUSY:
        return OpenStatus::Busy;
    default:
        return OpenStatus::Error;
    }
}

// Index 0 means that the device has no such string. A failed read gives an empty text too, so a
// missing name never stops an open.
std::string descriptorText(libusb_device_handle* handle, uint8_t index)
{
    if (!index)
        return {};
    std::array<unsigned char, 256> text{};
    int length = libusb_get_string_descriptor_ascii(handle, index, text.data(), static_cast<int>(text.size()));
    if (length <= 0)
        return {};
    return printableAscii(std::u16string(text.begin(), text.begin() + length));
}

} // namespace

LibusbBus::LibusbBus()
{
    // To libusb a null context means the default one, so enumerate() and the destructor test for
    // null before they use it.
    if (libusb_init(&context_) != LIBUSB_SUCCESS)
        context_ = nullptr;
}

LibusbBus::~LibusbBus()
{
    // The device references have to go before the context they belong to is closed.
    forgetFound();
    if (context_)
        libusb_exit(context_);
}

void LibusbBus::forgetFound()
{
    for (auto& [identifier, found] : found_)
        libusb_unref_device(found.device);
    found_.clear();
}

uint32_t LibusbBus::identifierAt(uint8_t bus, const uint8_t* ports, int depth, uint8_t interfaceNumber)
{
    // Bus 3, ports 2 and 4, interface 1 pack to 0x03000000 | 0x00100000 | 0x00020000 | 0x00004000
    // = 0x03124000. Bus 0 is kept out so that every packed value is at least 2^24 and cannot meet
    // the small numbers handed out below.
    bool packs = bus != 0 && depth <= PACKED_PORT_DEPTH && interfaceNumber <= 15 &&
                 std::all_of(ports, ports + depth, [](uint8_t port) { return port >= 1 && port <= 15; });
    if (packs) {
        uint32_t identifier = uint32_t{bus} << 24 | uint32_t{interfaceNumber} << 20;
        for (int i = 0; i < depth; ++i)
            identifier |= uint32_t{ports[i]} << (16 - 4 * i);
        return identifier;
    }
    // Places that do not pack are told apart by text: bus 3, ports 2 and 16, interface 0 become
    // "3-2.16:0". The identifier is the text's position in otherPlaces_ plus one. Entries are only
    // appended, so a place seen again gets the same number.
    std::string place = std::to_string(bus) + "-";
    for (int i = 0; i < depth; ++i)
        place += (i ? "." : "") + std::to_string(ports[i]);
    place += ":" + std::to_string(interfaceNumber);
    auto known = std::find(otherPlaces_.begin(), otherPlaces_.end(), place);
    if (known == otherPlaces_.end())
        known = otherPlaces_.insert(otherPlaces_.end(), place);
    return static_cast<uint32_t>(known - otherPlaces_.begin()) + 1;
}

std::vector<uint32_t> LibusbBus::enumerate()
{
    // Identifiers of the previous enumeration stop working here unless the same interface is found
    // again.
    forgetFound();
    std::vector<uint32_t> identifiers;
    if (!context_)
        return identifiers;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context_, &list);
    for (ssize_t d = 0; d < count; ++d) {
        libusb_device* device = list[d];
        libusb_device_descriptor descriptor{};
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
            libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS)
            continue;
        const bool deviceDeclares =
            declaresStillImage(descriptor.bDeviceClass, descriptor.bDeviceSubClass, descriptor.bDeviceProtocol);
        std::array<uint8_t, MAX_PORT_DEPTH> ports{};
        // libusb reports errors as negative numbers, which would put the end of the port range
        // before its start; they count as a path without ports.
        int depth = std::max(libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size())), 0);

        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& interface = config->interface[i];
            for (int a = 0; a < interface.num_altsetting; ++a) {
                const libusb_interface_descriptor& setting = interface.altsetting[a];
                bool declares =
                    deviceDeclares ||
                    declaresStillImage(setting.bInterfaceClass, setting.bInterfaceSubClass, setting.bInterfaceProtocol);
                FoundInterface found;
                if (!declares || !findEndpoints(setting, found.endpoints))
                    continue;
                // The list's own references are dropped below, so found_ takes one more to keep
                // the device valid for open(). forgetFound() gives it back.
                found.device = libusb_ref_device(device);
                found.manufacturerIndex = descriptor.iManufacturer;
                found.productIndex = descriptor.iProduct;
                found.serialIndex = descriptor.iSerialNumber;
                uint32_t identifier =
                    identifierAt(libusb_get_bus_number(device), ports.data(), depth, setting.bInterfaceNumber);
                found_[identifier] = found;
                identifiers.push_back(identifier);
                // The first usable alternate setting stands for the interface; going on would list
                // the same identifier again, as it does not depend on the setting.
                break;
            }
        }
        libusb_free_config_descriptor(config);
    }
    // The 1 also drops the list's reference on each device. On a negative count no list was
    // allocated.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return identifiers;
}

OpenedInterface LibusbBus::open(uint32_t identifier)
{
    OpenedInterface opened;
    auto it = found_.find(identifier);
    if (it == found_.end()) {
        opened.status = OpenStatus::NoDevice;
        return opened;
    }
    const FoundInterface& found = it->second;
    libusb_device_handle* handle = nullptr;
    opened.status = openStatusOf(libusb_open(found.device, &handle));
    if (opened.status != OpenStatus::Ok)
        return opened;

    // Strings come over the control pipe, which needs no claimed interface, so they are filled in
    // even when the claim below fails.
    opened.strings.manufacturer = descriptorText(handle, found.manufacturerIndex);
    opened.strings.product = descriptorText(handle, found.productIndex);
    opened.strings.serialNumber = descriptorText(handle, found.serialIndex);

    // Where the kernel does not support detaching, claiming tells.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    int error = libusb_claim_interface(handle, found.endpoints.interfaceNumber);
    // Setting 0 is already active after a claim in the usual case, so only another one is
    // requested. If that fails, the claim is undone before the handle is closed.
    if (error == LIBUSB_SUCCESS && found.endpoints.alternateSetting != 0) {
        error =
            libusb_set_interface_alt_setting(handle, found.endpoints.interfaceNumber, found.endpoints.alternateSetting);
        if (error != LIBUSB_SUCCESS)
            libusb_release_interface(handle, found.endpoints.interfaceNumber);
    }
    opened.status = openStatusOf(error);
    if (opened.status != OpenStatus::Ok) {
        libusb_close(handle);
        return opened;
    }
    // From here the transport owns the handle and releases and closes it; until this point each
    // failing path has to close it itself.
    opened.transport = std::make_unique<LibusbTransport>(context_, handle, found.endpoints);
    return opened;
}

} // namespace ovxusb
