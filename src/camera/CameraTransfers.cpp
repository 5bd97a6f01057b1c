// Composite camera operations: memory in pieces, exposure settings, release
// and the transfer of the picture just taken.
#include <array>
#include <cstdio>
#include <string>

#include "camera/CameraLink.h"
#include "ovx/ptp.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace pixadj {

namespace {

// Each busy answer is followed by a POLL_WAIT_MS sleep, so 20 of them give the camera about 4
// seconds before releaseAndWait gives up.
constexpr int READY_POLLS = 20;
// 60 fetches without a capture event, 200 ms apart, make a wait of about 12 seconds plus the time
// of the fetches themselves.
constexpr int EVENT_FETCHES = 60;
constexpr uint32_t POLL_WAIT_MS = 200;
constexpr uint32_t SETTING_WAIT_MS = 100;

constexpr uint32_t EVENT_ENTRY_SIZE = 6;
// A list whose count claims more entries than the fetched bytes hold is
// examined only as far as its entries lie within them.
constexpr uint32_t EVENT_ENTRIES_MAX = (CameraLink::EVENT_LIST_SIZE - 2) / EVENT_ENTRY_SIZE;

void tell(const std::string& text)
{
    showMessageBox(text, MessageIcon::None);
}

// The list starts with a 16-bit little-endian count, followed by entries of six bytes whose first
// two hold the event code, low byte first. With bytes 02 00 in front, the entries at offsets 2 and
// 8 are examined.
bool holdsCaptureEvent(const std::array<uint8_t, CameraLink::EVENT_LIST_SIZE>& list)
{
    uint32_t count = static_cast<uint32_t>(list[0] | list[1] << 8);
    if (count > EVENT_ENTRIES_MAX)
        count = EVENT_ENTRIES_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = list.data() + 2 + static_cast<std::size_t>(i * EVENT_ENTRY_SIZE);
        const uint16_t code = static_cast<uint16_t>(entry[0] | entry[1] << 8);
        if (code == EVENT_CAPTURE_COMPLETE || code == EVENT_CAPTURE_COMPLETE_ALT)
            return true;
    }
    return false;
}

} // namespace

// Stops at the first piece that fails and returns 0; pieces already moved are not undone, so a
// failed write may leave part of the data in the camera. A length of 0 returns 1 without any
// transfer.
int CameraLink::transferCameraMemory(uint8_t area, bool read, uint32_t address, uint32_t length, void* buffer)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    // The 64-bit offset cannot wrap: with 32 bits, a length close to 4 GiB could step past zero
    // and the loop would never end.
    for (uint64_t offset = 0; offset < length; offset += MEMORY_CHUNK) {
        const uint32_t piece = length - offset < MEMORY_CHUNK ? static_cast<uint32_t>(length - offset) : MEMORY_CHUNK;
        const uint32_t at = address + static_cast<uint32_t>(offset);
        const int moved = read ? readCameraMemory(area, at, piece, bytes + offset)
                               : writeCameraMemory(area, at, piece, bytes + offset);
        if (!moved)
            return 0;
    }
    return 1;
}

// A value of 0 skips that setting, though the pauses still run. The first failure returns 0 and
// does not restore the settings already sent.
int CameraLink::applyExposureSettings(uint32_t shutter, uint16_t aperture, uint16_t iso)
{
    const uint8_t rawCompression = 0;
    if (!setDevicePropValue(PROP_RAW_COMPRESSION_TYPE, sizeof rawCompression, &rawCompression)) {
        tell("It is the setting error of RawCompressionType.");
        return 0;
    }

    if (shutter != 0) {
        std::array<uint8_t, 4> current{};
        const std::array<uint8_t, 4> value{static_cast<uint8_t>(shutter), static_cast<uint8_t>(shutter >> 8),
                                           static_cast<uint8_t>(shutter >> 16), static_cast<uint8_t>(shutter >> 24)};
        // The value read is not used, but a failed read prevents the write and is reported as a
        // shutter error.
        if (!getDevicePropValue(PROP_SHUTTER, current.size(), current.data()) ||
            !setDevicePropValue(PROP_SHUTTER, value.size(), value.data())) {
            tell("It is the setting error of shutter value.");
            return 0;
        }
    }
    sleepMs(SETTING_WAIT_MS);

    if (iso != 0) {
        const std::array<uint8_t, 2> value{static_cast<uint8_t>(iso), static_cast<uint8_t>(iso >> 8)};
        if (!setDevicePropValue(PTP_PROP_EXPOSURE_INDEX, value.size(), value.data())) {
            tell("It is the setting error of ISO value.");
            return 0;
        }
    }
    sleepMs(SETTING_WAIT_MS);

    if (aperture != 0) {
        const std::array<uint8_t, 2> value{static_cast<uint8_t>(aperture), static_cast<uint8_t>(aperture >> 8)};
        if (!setDevicePropValue(PTP_PROP_F_NUMBER, value.size(), value.data())) {
            tell("It is the setting error of a aperture value.");
            return 0;
        }
    }
    sleepMs(SETTING_WAIT_MS);
    return 1;
}

int CameraLink::releaseAndWait(ObjectInfoRecord& info)
{
    if (!startRelease()) {
        tell("Release command error.");
        return 0;
    }
    sleepMs(POLL_WAIT_MS);

    for (int poll = 1;; ++poll) {
        const int ready = deviceReady();
        if (ready == 1)
            break;
        // Only a busy answer leads to another poll; any other code ends the wait at once and is
        // shown in hexadecimal.
        if (ready != PTP_RC_DEVICE_BUSY) {
            char text[48];
            std::snprintf(text, sizeof text, "DeviceReady command error.(%08X)", static_cast<unsigned>(ready));
            tell(text);
            return 0;
        }
        sleepMs(POLL_WAIT_MS);
        if (poll == READY_POLLS) {
            tell("Device Busy error.");
            return 0;
        }
    }
    sleepMs(SETTING_WAIT_MS);

    std::array<uint8_t, EVENT_LIST_SIZE> events{};
    // A list without a capture event just leads to another fetch, while a failed fetch ends the
    // wait immediately. Both endings show the same text.
    for (int fetch = 1;; ++fetch) {
        if (!getEvents(events.data())) {
            tell("An event is unacquirable.");
            return 0;
        }
        if (holdsCaptureEvent(events))
            break;
        sleepMs(POLL_WAIT_MS);
        if (fetch == EVENT_FETCHES) {
            tell("An event is unacquirable.");
            return 0;
        }
    }

    if (!getObjectInfo(CAPTURE_OBJECT_HANDLE, info)) {
        tell("Acquisition command for picture information error.");
        return 0;
    }
    return 1;
}

// An object of size 0, or larger than the caller's buffer, is refused
// without a transfer: the picture cannot be pulled whole into it.
int CameraLink::captureObject(void* buffer, std::size_t capacity, ObjectInfoRecord& info)
{
    if (!releaseAndWait(info))
        return 0;
    // releaseAndWait has succeeded here, so the caller can still read the reported size from info
    // when this returns 0 without a message box.
    if (info.objectCompressedSize == 0 || info.objectCompressedSize > capacity)
        return 0;
    return getObject(CAPTURE_OBJECT_HANDLE, info.objectCompressedSize, buffer);
}

} // namespace pixadj
