/*
 * Plays the camera's side of a PTP session: answer checks an operation against a table of known
 * shapes and passes it to its handler, which replies with a response code. The handlers share the
 * camera memory, the property values and the latest picture with its countdowns. A capture follows
 * a fixed order: startRelease makes the picture and sets the countdowns, deviceReady reports busy
 * until its own runs out, and getEvents finally delivers the capture event. Only after that event
 * do getObjectInfo and getObject give out the picture.
 */
#include "SimCamera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DatasetWriter.h"
#include "StateFile.h"
#include "ovx/ptp.h"

namespace ovxsim {

namespace {

constexpr uint32_t MAX_MEMORY_PIECE = 2048; // the most one memory transaction moves
constexpr uint32_t EVENT_LIST_SIZE = 1536;
constexpr uint32_t RELEASE_PARAMETER = 0xFFFFFFFFu;
constexpr uint32_t IMAGE_WIDTH = 3904;
constexpr uint32_t IMAGE_HEIGHT = 2616;
constexpr uint32_t IMAGE_BIT_DEPTH = 12;
constexpr uint32_t STORAGE_ID = 0x00010001;
constexpr uint16_t FORMAT_TIFF = 0x380D;

// The operations the camera knows, with the parameter count and data phase
// direction each takes.
struct OperationShape {
    uint16_t code;
    uint32_t parameterCount;
    uint32_t direction;
};

// getDeviceInfo announces the operations from this table too. A new operation needs a row here and
// a case in answer: with the row alone it is announced but refused, with the case alone it is
// never reached.
constexpr OperationShape SHAPES[] = {
    {PTP_OP_GET_DEVICE_INFO, 0, DATA_IN},
    {PTP_OP_GET_OBJECT_INFO, 1, DATA_IN},
    {PTP_OP_GET_OBJECT, 1, DATA_IN},
    {PTP_OP_GET_DEVICE_PROP_VALUE, 1, DATA_IN},
    {PTP_OP_SET_DEVICE_PROP_VALUE, 1, DATA_OUT},
    {VENDOR_OP_START_RELEASE, 1, DATA_NONE},
    {VENDOR_OP_GET_EVENTS, 0, DATA_IN},
    {VENDOR_OP_DEVICE_READY, 0, DATA_NONE},
    {VENDOR_OP_SYSTEM_IN, 3, DATA_NONE},
    {VENDOR_OP_SYSTEM_OUT, 3, DATA_NONE},
    {VENDOR_OP_FLASH_RAM_CONFIG, 3, DATA_NONE},
    {VENDOR_OP_CCD_POWER_ON, 3, DATA_NONE},
    {VENDOR_OP_CCD_POWER_OFF, 3, DATA_NONE},
    {VENDOR_OP_SET_PROC, 3, DATA_NONE},
    {VENDOR_OP_WRITE_DEFECT_TABLE, 3, DATA_OUT},
    {VENDOR_OP_WRITE_RAM_CONFIG, 3, DATA_OUT},
    {VENDOR_OP_READ_DEFECT_TABLE, 3, DATA_IN},
    {VENDOR_OP_READ_RAM_CONFIG, 3, DATA_IN},
};

const OperationShape* shapeOf(uint16_t code)
{
    const auto* found =
        std::find_if(std::begin(SHAPES), std::end(SHAPES), [code](const OperationShape& s) { return s.code == code; });
    return found == std::end(SHAPES) ? nullptr : found;
}

// With from set to the parameter count this checks the unused slots, with 0 all five.
bool allZero(const OperationBlock& operation, uint32_t from)
{
    for (uint32_t i = from; i < 5; ++i) {
        if (operation.parameters[i] != 0)
            return false;
    }
    return true;
}

// Copies a dataset into a data phase that must be able to hold it.
[[nodiscard]] uint16_t sendDataset(const std::vector<uint8_t>& dataset, std::span<uint8_t> data)
{
    // A larger buffer is accepted and its tail left untouched; a smaller one gets nothing, rather
    // than a cut dataset.
    if (data.size() < dataset.size())
        return PTP_RC_INVALID_PARAMETER;
    std::copy(dataset.begin(), dataset.end(), data.begin());
    return PTP_RC_OK;
}

} // namespace

SimCamera::SimCamera(const Scenario& scenario, CameraMemory memory, std::unique_ptr<SensorModel> sensor,
                     std::string statePath)
    : scenario_(scenario)
    , memory_(std::move(memory))
    , sensor_(std::move(sensor))
    , statePath_(std::move(statePath))
    , device_{scenario.maker, scenario.model, false}
    , properties_{
          {PTP_PROP_COMPRESSION_SETTING, {1, 0}}, {PTP_PROP_F_NUMBER, {2, 560}}, {PTP_PROP_EXPOSURE_INDEX, {2, 100}},
          {PROP_RAW_COMPRESSION_TYPE, {1, 0}},    {PROP_SHUTTER, {4, 0}},
      }
{
    // The parameter memory has been moved from by now, so the flag must go into the member. It
    // overrides the byte that the given memory image held.
    memory_.area(AREA_RAM_CONFIG)[RAM_CONFIG_BODY_FLAG_ADDRESS] = scenario_.bodyFlag;
}

// Changes the identity only: properties, memory and a capture under way carry over.
void SimCamera::attach(const DeviceSpec& device, std::string serial)
{
    device_ = device;
    serial_ = std::move(serial);
}

void SimCamera::loadFlash(CameraMemory memory)
{
    memory_ = std::move(memory);
    // The new image brings its own byte at this address, so the scenario's flag has to be set
    // again.
    memory_.area(AREA_RAM_CONFIG)[RAM_CONFIG_BODY_FLAG_ADDRESS] = scenario_.bodyFlag;
}

uint16_t SimCamera::answer(const OperationBlock& operation, uint32_t direction, std::span<uint8_t> data)
{
    const OperationShape* shape = shapeOf(operation.operationCode);
    if (!shape)
        return PTP_RC_OPERATION_NOT_SUPPORTED;
    // The count must match and the slots beyond it must be zero, so handlers need not look at
    // unused parameters.
    if (operation.parameterCount != shape->parameterCount || !allZero(operation, shape->parameterCount))
        return PTP_RC_INVALID_PARAMETER;
    // A direction that differs is let through only when there is no data phase at all. An
    // operation that expects data then reaches its handler with an empty span, and the handler
    // judges it by size: getEvents, for one, refuses it because it wants 1536 bytes.
    if (direction != shape->direction && !(data.empty() && direction == DATA_NONE))
        return PTP_RC_INVALID_PARAMETER;
    if (shape->direction == DATA_NONE && !data.empty())
        return PTP_RC_INVALID_PARAMETER;

    const uint32_t* p = operation.parameters;
    switch (operation.operationCode) {
    case PTP_OP_GET_DEVICE_INFO:
        return getDeviceInfo(data);
    case PTP_OP_GET_OBJECT_INFO:
        return getObjectInfo(p[0], data);
    case PTP_OP_GET_OBJECT:
        return getObject(p[0], data);
    case PTP_OP_GET_DEVICE_PROP_VALUE:
        return getProperty(p[0], data);
    case PTP_OP_SET_DEVICE_PROP_VALUE:
        return setProperty(p[0], data);
    case VENDOR_OP_START_RELEASE:
        return p[0] == RELEASE_PARAMETER ? startRelease() : uint16_t{PTP_RC_INVALID_PARAMETER};
    case VENDOR_OP_DEVICE_READY:
        return deviceReady();
    case VENDOR_OP_GET_EVENTS:
        return getEvents(data);
    case VENDOR_OP_SET_PROC:
        // The mode is one byte, zero-extended.
        return p[0] <= 0xFF && allZero(operation, 1) ? PTP_RC_OK : PTP_RC_INVALID_PARAMETER;
    // These have no effect in the simulation beyond the check that their three declared parameters
    // are zero.
    case VENDOR_OP_SYSTEM_IN:
    case VENDOR_OP_SYSTEM_OUT:
    case VENDOR_OP_CCD_POWER_ON:
    case VENDOR_OP_CCD_POWER_OFF:
        return allZero(operation, 0) ? PTP_RC_OK : PTP_RC_INVALID_PARAMETER;
    case VENDOR_OP_FLASH_RAM_CONFIG:
        return allZero(operation, 0) ? flashUpdate() : uint16_t{PTP_RC_INVALID_PARAMETER};
    case VENDOR_OP_READ_DEFECT_TABLE:
        return readMemory(AREA_DEFECT_TABLE, operation, data);
    case VENDOR_OP_READ_RAM_CONFIG:
        return readMemory(AREA_RAM_CONFIG, operation, data);
    case VENDOR_OP_WRITE_DEFECT_TABLE:
        return writeMemory(AREA_DEFECT_TABLE, operation, data);
    case VENDOR_OP_WRITE_RAM_CONFIG:
        return writeMemory(AREA_RAM_CONFIG, operation, data);
    }
    // Reached only by an operation that has a row in SHAPES but no case above.
    return PTP_RC_OPERATION_NOT_SUPPORTED;
}

uint16_t SimCamera::getDeviceInfo(std::span<uint8_t> data) const
{
    std::vector<uint16_t> operations;
    for (const OperationShape& shape : SHAPES)
        operations.push_back(shape.code);
    std::vector<uint16_t> properties;
    // Taken from the map that getProperty and setProperty search, so the announced properties are
    // the ones that are answered.
    for (const auto& [code, property] : properties_)
        properties.push_back(code);
    DatasetWriter dataset;
    dataset
        .u16(100)             // StandardVersion
        .u32(0)               // VendorExtensionID
        .u16(0)               // VendorExtensionVersion
        .string("")           // VendorExtensionDesc
        .u16(0)               // FunctionalMode
        .u16Array(operations) // OperationsSupported
        .u16Array({EVENT_CAPTURE_COMPLETE, EVENT_CAPTURE_COMPLETE_ALT})
        .u16Array(properties)
        .u16Array({})            // CaptureFormats
        .u16Array({FORMAT_TIFF}) // ImageFormats
        .string(device_.maker)
        .string(device_.model)
        .string("1.00")
        .string(serial_);
    return sendDataset(dataset.bytes(), data);
}

uint16_t SimCamera::readMemory(uint32_t area, const OperationBlock& operation, std::span<uint8_t> data) const
{
    const uint32_t address = operation.parameters[0];
    const uint32_t length = operation.parameters[1];
    // The length is stated twice, as a parameter and as the size of the data phase, and both must
    // agree before it is used to fill the buffer. Whether the range lies inside the area is left
    // to the memory's own result.
    if (length != data.size() || length > MAX_MEMORY_PIECE || operation.parameters[2] != 0)
        return PTP_RC_INVALID_PARAMETER;
    return memory_.read(area, address, length, data.data()) ? PTP_RC_OK : PTP_RC_INVALID_PARAMETER;
}

uint16_t SimCamera::writeMemory(uint32_t area, const OperationBlock& operation, std::span<const uint8_t> data)
{
    const uint32_t address = operation.parameters[0];
    const uint32_t length = operation.parameters[1];
    if (length != data.size() || length > MAX_MEMORY_PIECE || operation.parameters[2] != 0)
        return PTP_RC_INVALID_PARAMETER;
    // Changes the memory held here only; the state file follows when flashUpdate runs.
    return memory_.write(area, address, length, data.data()) ? PTP_RC_OK : PTP_RC_INVALID_PARAMETER;
}

uint16_t SimCamera::getProperty(uint32_t code, std::span<uint8_t> data) const
{
    const auto property = properties_.find(static_cast<uint16_t>(code));
    // The lookup used the low 16 bits, so a wider code could hit by accident: 0x15007 is cut to
    // 0x5007. Testing the full code here refuses it.
    if (code > 0xFFFF || property == properties_.end())
        return PTP_RC_DEVICE_PROP_NOT_SUPPORTED;
    if (data.size() != property->second.size)
        return PTP_RC_INVALID_PARAMETER;
    // Lowest byte first, as PTP sends integers: an F-number of 560 (0x0230) goes out as 0x30,
    // 0x02.
    for (uint32_t i = 0; i < property->second.size; ++i)
        data[i] = static_cast<uint8_t>(property->second.value >> (8 * i));
    return PTP_RC_OK;
}

uint16_t SimCamera::setProperty(uint32_t code, std::span<const uint8_t> data)
{
    const auto property = properties_.find(static_cast<uint16_t>(code));
    if (code > 0xFFFF || property == properties_.end())
        return PTP_RC_DEVICE_PROP_NOT_SUPPORTED;
    if (data.size() != property->second.size)
        return PTP_RC_INVALID_PARAMETER;
    // Since the data has exactly the property's size, the value cannot exceed its width.
    // startRelease relies on this when it narrows the two-byte properties to 16 bits.
    uint32_t value = 0;
    for (uint32_t i = 0; i < property->second.size; ++i)
        value |= uint32_t{data[i]} << (8 * i);
    property->second.value = value;
    return PTP_RC_OK;
}

// For codes the constructor put into the map; at throws for one that is missing.
uint32_t SimCamera::propertyValue(uint16_t code) const
{
    return properties_.at(code).value;
}

uint16_t SimCamera::flashUpdate()
{
    // Without a state file the update still succeeds, and the memory lasts only as long as this
    // object.
    if (statePath_.empty())
        return PTP_RC_OK;
    std::string error;
    if (!StateFile::write(statePath_, memory_, error)) {
        std::fprintf(stderr, "ovxsim: flash update: %s\n", error.c_str());
        return PTP_RC_GENERAL_ERROR;
    }
    return PTP_RC_OK;
}

uint16_t SimCamera::startRelease()
{
    // The picture is made at once from the settings the camera holds and the
    // defect table as it stands; it is offered once the capture event is out.
    ExposureRequest exposure;
    exposure.shutter = propertyValue(PROP_SHUTTER);
    exposure.iso = static_cast<uint16_t>(propertyValue(PTP_PROP_EXPOSURE_INDEX));
    exposure.aperture = static_cast<uint16_t>(propertyValue(PTP_PROP_F_NUMBER));
    // The increment comes after the value is taken: the first frame has index 0, while
    // getObjectInfo later sees 1.
    exposure.frameIndex = releases_++;
    picture_ = sensor_->makeRawFile(exposure, memory_.area(AREA_DEFECT_TABLE));
    // Withdraws the previous picture, which picture_ no longer holds, until the new capture event
    // has been delivered.
    pictureReady_ = false;
    busyLeft_ = scenario_.busyCount;
    fetchesLeft_ = scenario_.eventFetches;
    // A capture event of 0 in the scenario means the event never comes, and so the picture is
    // never offered.
    eventDue_ = scenario_.captureEvent != 0;
    return PTP_RC_OK;
}

// A busyCount of 2 gives busy, busy, then OK from there on. This countdown runs apart from the one
// in getEvents, so being ready does not mean the event is out.
uint16_t SimCamera::deviceReady()
{
    if (busyLeft_ == 0)
        return PTP_RC_OK;
    --busyLeft_;
    return PTP_RC_DEVICE_BUSY;
}

uint16_t SimCamera::getEvents(std::span<uint8_t> data)
{
    if (data.size() != EVENT_LIST_SIZE)
        return PTP_RC_INVALID_PARAMETER;
    // Zeroes make an empty list, with a count of 0, for the early returns below, and clear the
    // space behind a short list.
    std::fill(data.begin(), data.end(), 0);
    if (!eventDue_)
        return PTP_RC_OK;
    // With eventFetches at 1, the first fetch after a release comes back empty and the second
    // carries the event.
    if (fetchesLeft_ > 0) {
        --fetchesLeft_;
        return PTP_RC_OK;
    }
    // The event is delivered once per release; later fetches are empty again.
    eventDue_ = false;
    pictureReady_ = true;
    DatasetWriter list;
    // The entries written are the other events plus the capture event, whatever count the scenario
    // claims. By default that is 2 entries of 6 bytes after a 2-byte count, 14 bytes in all. The
    // list size leaves room for 255 entries.
    const uint32_t entries = static_cast<uint32_t>(scenario_.otherEvents.size()) + 1;
    list.u16(static_cast<uint16_t>(scenario_.eventCount.value_or(entries)));
    for (uint16_t code : scenario_.otherEvents)
        list.u16(code).u32(0);
    list.u16(scenario_.captureEvent).u32(CAPTURE_OBJECT_HANDLE);
    return sendDataset(list.bytes(), data);
}

uint16_t SimCamera::getObjectInfo(uint32_t handle, std::span<uint8_t> data) const
{
    if (handle != CAPTURE_OBJECT_HANDLE || !pictureReady_)
        return PTP_RC_INVALID_OBJECT_HANDLE;
    char fileName[16];
    // The remainder keeps the number to five digits, so the name takes 12 characters and its
    // terminator and fits the buffer. The first picture is DSC00001.RAW.
    std::snprintf(fileName, sizeof fileName, "DSC%05u.RAW", releases_ % 100000);
    DatasetWriter info;
    info.u32(STORAGE_ID)
        .u16(FORMAT_TIFF)
        .u16(0) // ProtectionStatus
        .u32(static_cast<uint32_t>(picture_.size()))
        .u16(0) // ThumbFormat: no thumbnail object
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(IMAGE_WIDTH)
        .u32(IMAGE_HEIGHT)
        .u32(IMAGE_BIT_DEPTH)
        .u32(0)         // ParentObject
        .u16(0)         // AssociationType
        .u32(0)         // AssociationDesc
        .u32(releases_) // SequenceNumber
        .string(fileName)
        .string("")  // CaptureDate
        .string("")  // ModificationDate
        .string(""); // Keywords
    return sendDataset(info.bytes(), data);
}

uint16_t SimCamera::getObject(uint32_t handle, std::span<uint8_t> data) const
{
    if (handle != CAPTURE_OBJECT_HANDLE || !pictureReady_)
        return PTP_RC_INVALID_OBJECT_HANDLE;
    // The host must ask for exactly the size that getObjectInfo reported; part of a picture is not
    // served.
    if (data.size() != picture_.size())
        return PTP_RC_INVALID_PARAMETER;
    // The picture is kept after the copy, so it can be fetched again until the next release.
    std::copy(picture_.begin(), picture_.end(), data.begin());
    return PTP_RC_OK;
}

} // namespace ovxsim
