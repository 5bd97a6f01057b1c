// Driver binding, device session and the PTP transaction at driver level.
#include "camera/CameraLink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "camera/DeviceTexts.h"
#include "camera/DriverSession.h"
#include "camera/LinkSettings.h"
#include "camera/RecordedDevice.h"
#include "ovx/driver.h"
#include "ovx/ptp.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/NativeLibrary.h"
#include "platform/OsVersion.h"

namespace pixadj {

namespace {

// The driver libraries by name: OvxPTP.dll / OvxPTPDi.dll on Windows,
// libOvxPTP.so / libOvxPTPDi.so on Linux.
constexpr const char* PRIMARY_LIBRARY = "OvxPTP";
constexpr const char* DEVICE_INTERFACE_LIBRARY = "OvxPTPDi";
constexpr const char* ENTRY_POINT = "OvDriverEntry";

constexpr uint32_t DEVICE_INFO_DATA_SIZE = 1024;

// The wait for a pending transaction is bounded: PIXADJ_PENDING_TIMEOUT_MS,
// 60 s by default (LinkSettings), counted in polls of 10 ms so that it holds
// under any clock. A transaction still pending past it is a driver failure.
constexpr uint32_t PENDING_POLL_MS = 10;
// However fast a scaled or fake clock lets the polls go by, a pending
// transaction is given at least this much real time (or the whole bound, if
// that is shorter) to end before it counts as failed.
constexpr std::chrono::milliseconds PENDING_REAL_TIME_FLOOR{250};

// Platform 2 at version 5.1 or a later 5.x takes the primary library; every
// other record the device-interface library.
bool wantsPrimaryLibrary(const OsVersion& version)
{
    return version.platformId == 2 && version.major == 5 && version.minor >= 1;
}

uint32_t callDriver(uint32_t command, void* block)
{
    DriverSession& session = driverSession();
    return session.driverEntry(command, block, session.driverRef);
}

void unloadLibrary()
{
    DriverSession& session = driverSession();
    LibraryLoader::close(session.driverModule);
    session.driverModule = nullptr;
    session.driverEntry = nullptr;
}

// Commands 3 for one device: its information block, then the maker check.
bool isWantedDevice(uint32_t deviceId, const std::string& maker, DeviceInformationBlock& chosen)
{
    // First without, then with the information block; the driver may have
    // left answers in the other fields in between.
    OvxDeviceInfoBlock block{};
    block.deviceId = deviceId;
    if (callDriver(CMD_DEVICE_INFO, &block) != OVX_OK)
        return false;
    std::array<uint8_t, OVX_DEVICE_INFO_SIZE> information{};
    block.info = information.data();
    if (callDriver(CMD_DEVICE_INFO, &block) != OVX_OK)
        return false;
    if (!driverSession().primaryLibrary &&
        std::memcmp(information.data(), maker.data(), LinkSettings::MAKER_NAME_LENGTH) != 0)
        return false;
    std::memcpy(&chosen, information.data(), sizeof chosen);
    return true;
}

} // namespace

int CameraLink::resetLink()
{
    DriverSession& session = driverSession();
    session.driverModule = nullptr;
    session.sessionHandle = 0;
    session.driverRef = 0;
    return 1;
}

int CameraLink::bindDriver()
{
    DriverSession& session = driverSession();
    session.driverEntry = nullptr;
    session.driverModule = nullptr;
    session.sessionHandle = 0;
    session.libraryPath.clear();
    session.deviceChosen = false;

    OsVersion version;
    if (!OsVersion::query(version))
        return 0;
    session.primaryLibrary = wantsPrimaryLibrary(version);
    const std::string file =
        LibraryLoader::fileName(session.primaryLibrary ? PRIMARY_LIBRARY : DEVICE_INTERFACE_LIBRARY);
    session.libraryPath = NativeLibrary::join(LibraryLoader::driverDirectory(), file);
    session.driverModule = LibraryLoader::open(file);
    if (!session.driverModule)
        return 0;

    session.driverEntry =
        reinterpret_cast<OvDriverEntryFunction>(LibraryLoader::symbol(session.driverModule, ENTRY_POINT));
    if (!session.driverEntry) {
        unloadLibrary();
        return 0;
    }

    OvxOpenDriverBlock block{};
    std::memcpy(block.tag, OVX_DRIVER_TAG, sizeof block.tag);
    if (session.driverEntry(CMD_OPEN_DRIVER, &block, 0) != OVX_OK) {
        unloadLibrary();
        return 0;
    }
    session.driverRef = block.driverRef;
    return 1;
}

int CameraLink::findCamera()
{
    if (!driverSession().driverEntry)
        return 0;

    OvxEnumDevicesBlock query{};
    query.selector = OVX_ENUM_SELECTOR;
    if (callDriver(CMD_ENUM_DEVICES, &query) != OVX_OK)
        return 0;
    const uint32_t reported = query.count;
    if (reported == 0)
        return 0;

    std::array<uint32_t, OVX_MAX_DEVICES> devices{};
    OvxEnumDevicesBlock list{};
    list.selector = OVX_ENUM_SELECTOR;
    list.count = OVX_MAX_DEVICES;
    list.devices = devices.data();
    if (callDriver(CMD_ENUM_DEVICES, &list) != OVX_OK)
        return 0;

    // The array holds 64 identifiers: when more devices are reported, only
    // the 64 fetched are examined.
    const uint32_t examined = reported < OVX_MAX_DEVICES ? reported : OVX_MAX_DEVICES;
    const std::string maker = LinkSettings::makerName();
    for (uint32_t i = 0; i < examined; ++i) {
        if (isWantedDevice(devices[i], maker, driverSession().chosenInformation)) {
            driverSession().deviceId = devices[i];
            driverSession().deviceChosen = true;
            return 1;
        }
    }
    return 0;
}

int CameraLink::openDevice()
{
    DriverSession& session = driverSession();
    if (!session.driverEntry)
        return 0;

    OvxOpenDeviceBlock block{};
    block.deviceId = session.deviceId;
    block.callback = &onDriverEvent;
    if (callDriver(CMD_OPEN_DEVICE, &block) != OVX_OK)
        return 0;
    session.sessionHandle = block.sessionHandle;

    OperationBlock operation{};
    operation.operationCode = PTP_OP_GET_DEVICE_INFO;
    ResponseBlock response{};
    std::array<uint8_t, DEVICE_INFO_DATA_SIZE> deviceInfo{};
    if (runTransaction(operation, DATA_IN, deviceInfo.size(), deviceInfo.data(), response) != OVX_OK)
        return 0;
    return response.responseCode == PTP_RC_OK ? 1 : 0;
}

int CameraLink::closeLink()
{
    DriverSession& session = driverSession();
    if (session.sessionHandle != 0) {
        if (session.driverEntry) {
            OvxCloseDeviceBlock block{};
            block.sessionHandle = session.sessionHandle;
            callDriver(CMD_CLOSE_DEVICE, &block);
        }
        session.sessionHandle = 0;
    }
    if (session.driverRef != 0) {
        if (session.driverEntry) {
            OvxCloseDriverBlock block{};
            callDriver(CMD_CLOSE_DRIVER, &block);
        }
        session.driverRef = 0;
    }
    if (session.driverModule)
        unloadLibrary();
    return 1;
}

void CameraLink::describe(RecordedDevice& device) const
{
    const DriverSession& session = driverSession();
    device.driverLibrary = session.libraryPath;
    device.primaryLibrary = session.primaryLibrary;
    device.chosen = session.deviceChosen;
    if (!session.deviceChosen)
        return;
    DeviceTexts texts = DeviceTexts::of(session.chosenInformation);
    device.maker = std::move(texts.maker);
    device.model = std::move(texts.model);
    device.serial = std::move(texts.serial);
}

uint32_t CameraLink::runTransaction(const OperationBlock& operation, uint32_t direction, uint32_t length, void* buffer,
                                    ResponseBlock& response)
{
    DriverSession& session = driverSession();
    if (!session.driverEntry)
        return OVX_ERROR_BAD_SESSION;

    // The driver may write into the blocks it is handed, so it gets the
    // session's own; the caller's operation stays as it was.
    session.request = operation;
    session.response = ResponseBlock{};
    TransactionBlock& block = session.transaction;
    block = TransactionBlock{};
    block.sessionHandle = session.sessionHandle;
    block.direction = direction;
    block.operationSize = sizeof(OperationBlock);
    block.operation = &session.request;
    block.dataLength = length;
    block.data = buffer;
    block.responseSize = sizeof(ResponseBlock);
    block.response = &session.response;

    session.completionFlag.store(0);
    session.completionStatus.store(0);

    uint32_t status = callDriver(CMD_TRANSACTION, &block);
    if (status == OVX_OK && block.pending != 0)
        status = waitForPendingEnd(session);
    response = session.response;
    return status;
}

uint32_t CameraLink::waitForPendingEnd(DriverSession& session)
{
    const uint32_t timeoutMs = LinkSettings::pendingTimeoutMs();
    const uint32_t polls = timeoutMs / PENDING_POLL_MS;
    const auto floor = std::min(PENDING_REAL_TIME_FLOOR, std::chrono::milliseconds(timeoutMs));
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t poll = 0; session.completionFlag.load() == 0; ++poll) {
        if (poll >= polls && std::chrono::steady_clock::now() - start >= floor)
            return OVX_ERROR_TIMEOUT;
        sleepMs(PENDING_POLL_MS);
    }
    return session.completionStatus.load();
}

int CameraLink::transact(const OperationBlock& operation, uint32_t direction, uint32_t length, void* buffer)
{
    if (!driverSession().driverEntry)
        return 0;
    ResponseBlock response{};
    if (runTransaction(operation, direction % 256, length, buffer, response) != OVX_OK)
        return 0;
    if (response.responseCode == PTP_RC_OK)
        return 1;
    return response.responseCode;
}

} // namespace pixadj
