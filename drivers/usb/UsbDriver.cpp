/*
 * Turns numbered driver commands with untyped blocks into calls on a USB bus and on PTP sessions
 * kept by handle. One mutex is held for the whole of a command, so commands run one at a time and
 * a long transaction holds up the rest. The open command has to come first: it creates the bus and
 * gives out the reference that the others must bring. Device ids are checked against the last
 * enumeration, session handles come from opening a device, and closing the driver drops them all.
 */
#include "UsbDriver.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "DeviceInfoDataset.h"
#include "ovx/ptp.h"

namespace ovxusb {

namespace {

// Room for the DeviceInfo dataset of a camera with very many operations.
constexpr uint32_t DEVICE_INFO_CAPACITY = 64 * 1024;
constexpr std::size_t MAKER_NAME_LENGTH = sizeof(DeviceInformationBlock::makerName);

[[nodiscard]] uint32_t driverStatus(ChannelStatus status)
{
    // A response code other than OK is no failure here: the channel reports Ok for a completed
    // transaction, and the code travels in the response.
    switch (status) {
    case ChannelStatus::Ok:
        return OVX_OK;
    case ChannelStatus::Timeout:
        return OVX_ERROR_TIMEOUT;
    case ChannelStatus::NoDevice:
        return OVX_ERROR_NO_DEVICE;
    case ChannelStatus::Failed:
        break;
    }
    return OVX_ERROR_IO;
}

[[nodiscard]] uint32_t driverStatus(OpenStatus status)
{
    switch (status) {
    case OpenStatus::Ok:
        return OVX_OK;
    case OpenStatus::NoDevice:
        return OVX_ERROR_NO_DEVICE;
    case OpenStatus::Access:
        return OVX_ERROR_ACCESS;
    // An interface held by another program has no driver status of its own and ends as an I/O
    // error.
    case OpenStatus::Busy:
    case OpenStatus::Error:
        break;
    }
    return OVX_ERROR_IO;
}

// Handles and references are never 0.
uint32_t nextNumber(uint32_t& last)
{
    // After 0xFFFFFFFF the first increment wraps to 0 and the second gives 1.
    if (++last == 0)
        ++last;
    return last;
}

// Cuts the text to leave room for the terminator: a field of 32 bytes takes at most 31 characters.
// The size must be at least 1, or size - 1 wraps around.
void copyText(char* field, std::size_t size, const std::string& text)
{
    std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

DataPhase phaseOf(uint32_t direction)
{
    return direction == DATA_IN ? DataPhase::In : direction == DATA_OUT ? DataPhase::Out : DataPhase::None;
}

} // namespace

UsbDriver::UsbDriver(BusFactory busFactory, ChannelTimeouts timeouts, WaitClock& clock)
    : busFactory_(std::move(busFactory)), timeouts_(timeouts), clock_(clock)
{
}

UsbDriver::~UsbDriver()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closeDriver();
}

uint32_t UsbDriver::command(uint32_t number, void* block, uint32_t driverRef)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // This range check lets the default case below stand for CMD_CLOSE_DRIVER alone.
    if (number < CMD_OPEN_DRIVER || number > CMD_CLOSE_DRIVER)
        return OVX_ERROR_BAD_COMMAND;
    if (!block)
        return OVX_ERROR_BAD_BLOCK;
    if (number == CMD_OPEN_DRIVER)
        return openDriver(*static_cast<OvxOpenDriverBlock*>(block));
    // The test of bus_ also refuses a reference of 0 while the driver is closed, which would
    // otherwise equal the cleared driverRef_.
    if (!bus_ || driverRef != driverRef_)
        return OVX_ERROR_BAD_SESSION;
    switch (number) {
    case CMD_ENUM_DEVICES:
        return enumerateDevices(*static_cast<OvxEnumDevicesBlock*>(block));
    case CMD_DEVICE_INFO:
        return deviceInformation(*static_cast<OvxDeviceInfoBlock*>(block));
    case CMD_OPEN_DEVICE:
        return openDevice(*static_cast<OvxOpenDeviceBlock*>(block));
    case CMD_TRANSACTION:
        return transaction(*static_cast<TransactionBlock*>(block));
    case CMD_CLOSE_DEVICE:
        return closeDevice(*static_cast<OvxCloseDeviceBlock*>(block));
    default:
        closeDriver();
        return OVX_OK;
    }
}

uint32_t UsbDriver::openDriver(OvxOpenDriverBlock& block)
{
    if (std::memcmp(block.tag, OVX_DRIVER_TAG, sizeof block.tag) != 0)
        return OVX_ERROR_BAD_BLOCK;
    // One bus per process: opening again hands out the same reference.
    if (!bus_) {
        // If the factory returns null, no reference is used up and a later open tries again.
        bus_ = busFactory_();
        if (!bus_)
            return OVX_ERROR_IO;
        driverRef_ = nextNumber(lastDriverRef_);
    }
    block.driverRef = driverRef_;
    return OVX_OK;
}

uint32_t UsbDriver::enumerateDevices(OvxEnumDevicesBlock& block)
{
    if (block.selector != OVX_ENUM_SELECTOR || (block.count > 0 && !block.devices))
        return OVX_ERROR_BAD_BLOCK;
    devices_ = bus_->enumerate();
    // The count goes in as the room in the caller's array and comes back as the number attached:
    // with room for 2 and 3 attached, 2 ids are copied and count becomes 3, so the caller can ask
    // again with more room.
    std::size_t copied = std::min<std::size_t>(block.count, devices_.size());
    std::copy_n(devices_.begin(), copied, block.devices);
    block.count = static_cast<uint32_t>(devices_.size());
    return OVX_OK;
}

// Enumerates by itself only while the list is empty, so an id can be used without listing first.
// Otherwise an interface attached later stays unknown until the next enumeration.
bool UsbDriver::known(uint32_t deviceId)
{
    if (devices_.empty())
        devices_ = bus_->enumerate();
    return std::find(devices_.begin(), devices_.end(), deviceId) != devices_.end();
}

uint32_t UsbDriver::deviceInformation(OvxDeviceInfoBlock& block)
{
    if (!known(block.deviceId))
        return OVX_ERROR_NO_DEVICE;
    // Without an information block the call only asks whether the device is there.
    if (!block.info)
        return OVX_OK;
    DeviceInformationBlock information{};
    if (uint32_t status = readInformation(block.deviceId, information); status != OVX_OK)
        return status;
    std::memcpy(block.info, &information, sizeof information);
    return OVX_OK;
}

// The camera's own DeviceInfo first; where it cannot be had (another program
// holds the interface), the device's USB descriptors.
uint32_t UsbDriver::readInformation(uint32_t deviceId, DeviceInformationBlock& information)
{
    std::vector<uint8_t> data(DEVICE_INFO_CAPACITY);
    std::optional<DeviceInfoDataset> dataset;
    // Generic because it asks either an open CameraSession or a bare PtpChannel. The dataset stays
    // empty unless the transaction completes and the camera answers OK.
    auto ask = [&](auto& through) {
        PtpOperation getInfo;
        getInfo.code = PTP_OP_GET_DEVICE_INFO;
        PtpResponse response;
        uint32_t received = 0;
        if (through.transact(getInfo, DataPhase::In, data.data(), DEVICE_INFO_CAPACITY, response, &received) ==
                ChannelStatus::Ok &&
            response.code == PTP_RC_OK)
            dataset = DeviceInfoDataset::parse(data.data(), received);
    };

    DescriptorStrings strings;
    // An interface this driver already holds is asked through its session, not opened twice. The
    // descriptor strings then stay empty, so without a dataset the call ends in OVX_ERROR_IO.
    auto open = std::find_if(sessions_.begin(), sessions_.end(),
                             [deviceId](const auto& entry) { return entry.second.deviceId == deviceId; });
    if (open != sessions_.end()) {
        ask(*open->second.session);
    } else {
        OpenedInterface opened = bus_->open(deviceId);
        // Busy is let through because the strings can be filled even when the claim failed.
        if (opened.status != OpenStatus::Ok && opened.status != OpenStatus::Busy)
            return driverStatus(opened.status);
        strings = opened.strings;
        if (opened.transport) {
            PtpChannel channel(*opened.transport, timeouts_, clock_);
            ask(channel);
            // A camera that had to be reset to come back in step answers now.
            if (!dataset && channel.resets() > 0)
                ask(channel);
        }
    }

    // Chosen field by field: a dataset that lacks only the serial number still supplies maker and
    // model, and the descriptor fills the gap.
    auto pick = [](const std::optional<DeviceInfoDataset>& from, std::string DeviceInfoDataset::*field,
                   const std::string& otherwise) {
        return from && !((*from).*field).empty() ? (*from).*field : otherwise;
    };
    std::string maker = pick(dataset, &DeviceInfoDataset::manufacturer, strings.manufacturer);
    std::string model = pick(dataset, &DeviceInfoDataset::model, strings.product);
    std::string serial = pick(dataset, &DeviceInfoDataset::serialNumber, strings.serialNumber);
    if (maker.empty() && model.empty())
        return OVX_ERROR_IO;

    information = DeviceInformationBlock{};
    // The zeroed block pads a short maker name. One that fills the field gets no terminator,
    // unlike model and serial.
    std::memcpy(information.makerName, maker.data(), std::min(maker.size(), MAKER_NAME_LENGTH));
    copyText(information.model, sizeof information.model, model);
    copyText(information.serial, sizeof information.serial, serial);
    return OVX_OK;
}

uint32_t UsbDriver::openDevice(OvxOpenDeviceBlock& block)
{
    if (!known(block.deviceId))
        return OVX_ERROR_NO_DEVICE;
    for (const auto& [handle, open] : sessions_) {
        if (open.deviceId == block.deviceId)
            return OVX_ERROR_BAD_SESSION;
    }
    OpenedInterface opened = bus_->open(block.deviceId);
    if (opened.status != OpenStatus::Ok)
        return driverStatus(opened.status);

    auto session = std::make_unique<CameraSession>(std::move(opened.transport), timeouts_, clock_);
    // The handle is needed before the session opens, since open() takes it. If opening fails, the
    // session and the transport moved into it are destroyed on return, and the number is simply
    // skipped.
    uint32_t handle = nextNumber(lastSessionHandle_);
    // After a wraparound a number may still belong to a live session; emplace would then keep the
    // old entry and discard the new session.
    while (sessions_.count(handle))
        handle = nextNumber(lastSessionHandle_);
    PtpResponse response;
    if (ChannelStatus status = session->open(handle, block.callback, response); status != ChannelStatus::Ok)
        return driverStatus(status);
    if (!session->isOpen())
        return OVX_ERROR_IO;
    sessions_.emplace(handle, OpenDevice{block.deviceId, std::move(session)});
    block.sessionHandle = handle;
    return OVX_OK;
}

uint32_t UsbDriver::transaction(TransactionBlock& block)
{
    // Checked before anything is copied: parameterCount bounds the copy into the fixed array
    // below, and data may be null only without a data phase or with a length of 0.
    if (block.operationSize != OVX_BLOCK_SIZE || block.responseSize != OVX_BLOCK_SIZE || !block.operation ||
        !block.response || block.direction > DATA_OUT ||
        block.operation->parameterCount > ContainerHeader::MAX_PARAMETERS ||
        (block.direction != DATA_NONE && block.dataLength > 0 && !block.data))
        return OVX_ERROR_BAD_BLOCK;
    auto open = sessions_.find(block.sessionHandle);
    if (open == sessions_.end())
        return OVX_ERROR_BAD_SESSION;
    block.pending = 0;

    const OperationBlock& request = *block.operation;
    PtpOperation operation;
    operation.code = request.operationCode;
    operation.parameterCount = request.parameterCount;
    std::copy_n(request.parameters, request.parameterCount, operation.parameters.begin());
    const DataPhase phase = phaseOf(block.direction);
    PtpResponse response;
    ChannelStatus status = open->second.session->transact(operation, phase, static_cast<uint8_t*>(block.data),
                                                          phase == DataPhase::None ? 0 : block.dataLength, response);
    if (status != ChannelStatus::Ok)
        return driverStatus(status);

    // Reached whatever the camera's response code, so OVX_OK means that the transaction ran, not
    // that the camera agreed. On a failure above, the caller's response block is left as it was.
    ResponseBlock& answer = *block.response;
    answer = ResponseBlock{};
    answer.responseCode = response.code;
    answer.parameterCount = response.parameterCount;
    std::copy_n(response.parameters.begin(), response.parameterCount, answer.parameters);
    return OVX_OK;
}

uint32_t UsbDriver::closeDevice(OvxCloseDeviceBlock& block)
{
    auto open = sessions_.find(block.sessionHandle);
    if (open == sessions_.end())
        return OVX_ERROR_BAD_SESSION;
    sessions_.erase(open);
    return OVX_OK;
}

// Expects mutex_ to be held. Sessions go first, as their transports came from the bus destroyed
// after them. The last numbers given out are kept, so the next open gets a new reference and one
// from before the close no longer matches.
void UsbDriver::closeDriver()
{
    sessions_.clear();
    devices_.clear();
    bus_.reset();
    driverRef_ = 0;
}

} // namespace ovxusb
