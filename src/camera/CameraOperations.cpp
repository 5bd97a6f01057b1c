// The operation set: one PTP or vendor operation per camera request.
#include <array>
#include <initializer_list>

#include "camera/CameraLink.h"
#include "ovx/driver.h"
#include "ovx/ptp.h"

namespace pixadj {

namespace {

// Room for the whole answer of getObjectInfo, which decodes only the first 38 bytes of it.
constexpr uint32_t OBJECT_INFO_BUFFER_SIZE = 1596;
constexpr uint32_t PROPERTY_SIZE_MAX = 255;

// The vendor operations always declare three parameters, even when all are 0.
constexpr uint32_t VENDOR_PARAMETER_COUNT = 3;

// The count goes to the camera as given and is not derived from the list, so a block can declare
// three parameters and list none; those not listed stay 0. The list may hold at most five values,
// the size of the parameters array, as the copy does not check it.
OperationBlock operationBlock(uint16_t code, uint32_t count, std::initializer_list<uint32_t> parameters = {})
{
    OperationBlock block{};
    block.operationCode = code;
    block.parameterCount = count;
    uint32_t i = 0;
    for (uint32_t value : parameters)
        block.parameters[i++] = value;
    return block;
}

OperationBlock vendorBlock(uint16_t code, std::initializer_list<uint32_t> parameters = {})
{
    return operationBlock(code, VENDOR_PARAMETER_COUNT, parameters);
}

// 0 stands for an area that has no such operation; both callers test for it before they build a
// block.
uint16_t memoryOperation(uint8_t area, bool read)
{
    switch (area) {
    case AREA_DEFECT_TABLE:
        return read ? VENDOR_OP_READ_DEFECT_TABLE : VENDOR_OP_WRITE_DEFECT_TABLE;
    case AREA_RAM_CONFIG:
        return read ? VENDOR_OP_READ_RAM_CONFIG : VENDOR_OP_WRITE_RAM_CONFIG;
    default:
        return 0;
    }
}

// Built byte by byte, so neither the host's byte order nor the address's alignment matters: 0x34
// 0x12 gives 0x1234.
uint16_t littleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
// not fit a signed int.
uint32_t littleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

// The comparison with 1 matters here and in the operations below: transact returns a refusal as
// its non-zero response code, which would otherwise pass for success.
int CameraLink::captureMode(bool on)
{
    return transact(vendorBlock(on ? VENDOR_OP_SYSTEM_IN : VENDOR_OP_SYSTEM_OUT), DATA_NONE, 0, nullptr) == 1;
}

// An area without memory operations is refused without a transaction.
int CameraLink::readCameraMemory(uint8_t area, uint32_t address, uint32_t length, void* buffer)
{
    uint16_t code = memoryOperation(area, true);
    if (code == 0)
        return 0;
    // The length goes out twice, as a parameter for the camera and as the size of the data phase.
    // It is not split or checked against MEMORY_CHUNK here.
    return transact(vendorBlock(code, {address, length, 0}), DATA_IN, length, buffer) == 1;
}

int CameraLink::writeCameraMemory(uint8_t area, uint32_t address, uint32_t length, const void* buffer)
{
    uint16_t code = memoryOperation(area, false);
    if (code == 0)
        return 0;
    // The driver only reads the data of an outgoing phase.
    return transact(vendorBlock(code, {address, length, 0}), DATA_OUT, length, const_cast<void*>(buffer)) == 1;
}

int CameraLink::setCcdPower(bool on)
{
    return transact(vendorBlock(on ? VENDOR_OP_CCD_POWER_ON : VENDOR_OP_CCD_POWER_OFF), DATA_NONE, 0, nullptr) == 1;
}

// Only kind 14 has an operation; any other returns 0 and sends nothing.
int CameraLink::flashUpdate(int kind)
{
    constexpr int RAM_CONFIG_KIND = 14;
    if (kind != RAM_CONFIG_KIND)
        return 0;
    return transact(vendorBlock(VENDOR_OP_FLASH_RAM_CONFIG), DATA_NONE, 0, nullptr) == 1;
}

int CameraLink::setProc(uint8_t mode)
{
    return transact(vendorBlock(VENDOR_OP_SET_PROC, {mode, 0, 0}), DATA_NONE, 0, nullptr) == 1;
}

// Property values are 1 to 255 bytes; another size is refused without a
// transaction.
int CameraLink::getDevicePropValue(uint16_t code, uint32_t size, void* buffer)
{
    if (size == 0 || size > PROPERTY_SIZE_MAX)
        return 0;
    return transact(operationBlock(PTP_OP_GET_DEVICE_PROP_VALUE, 1, {code}), DATA_IN, size, buffer) == 1;
}

int CameraLink::setDevicePropValue(uint16_t code, uint32_t size, const void* buffer)
{
    if (size == 0 || size > PROPERTY_SIZE_MAX)
        return 0;
    return transact(operationBlock(PTP_OP_SET_DEVICE_PROP_VALUE, 1, {code}), DATA_OUT, size,
                    const_cast<void*>(buffer)) == 1;
}

int CameraLink::startRelease()
{
    constexpr uint32_t RELEASE_PARAMETER = 0xFFFFFFFF;
    return transact(operationBlock(VENDOR_OP_START_RELEASE, 1, {RELEASE_PARAMETER}), DATA_NONE, 0, nullptr) == 1;
}

// Hands on transact's result unchanged, so a caller can tell a camera that answers with another
// code, such as busy, from a driver failure (0).
int CameraLink::deviceReady()
{
    return transact(operationBlock(VENDOR_OP_DEVICE_READY, 0), DATA_NONE, 0, nullptr);
}

// The list must have room for EVENT_LIST_SIZE bytes, since no capacity is passed in.
int CameraLink::getEvents(uint8_t* list)
{
    return transact(operationBlock(VENDOR_OP_GET_EVENTS, 0), DATA_IN, EVENT_LIST_SIZE, list) == 1;
}

// On failure info keeps its old contents. The buffer starts zeroed, so fields that a short answer
// leaves unfilled read as 0.
int CameraLink::getObjectInfo(uint32_t handle, ObjectInfoRecord& info)
{
    std::array<uint8_t, OBJECT_INFO_BUFFER_SIZE> dataset{};
    if (transact(operationBlock(PTP_OP_GET_OBJECT_INFO, 1, {handle}), DATA_IN, dataset.size(), dataset.data()) != 1)
        return 0;
    const uint8_t* d = dataset.data();
    info.storageId = littleEndian32(d + 0);
    info.objectFormat = littleEndian16(d + 4);
    info.protectionStatus = littleEndian16(d + 6);
    info.objectCompressedSize = littleEndian32(d + 8);
    info.thumbFormat = littleEndian16(d + 12);
    // The dataset is packed: the 16-bit format at 12 puts this 32-bit field at 14, off its natural
    // alignment, so a struct can't simply be laid over the bytes.
    info.thumbCompressedSize = littleEndian32(d + 14);
    info.thumbPixWidth = littleEndian32(d + 18);
    info.thumbPixHeight = littleEndian32(d + 22);
    info.imagePixWidth = littleEndian32(d + 26);
    info.imagePixHeight = littleEndian32(d + 30);
    info.imageBitDepth = littleEndian32(d + 34);
    return 1;
}

// The buffer must hold size bytes; the object is fetched in a single transaction.
int CameraLink::getObject(uint32_t handle, uint32_t size, void* buffer)
{
    return transact(operationBlock(PTP_OP_GET_OBJECT, 1, {handle}), DATA_IN, size, buffer) == 1;
}

} // namespace pixadj
