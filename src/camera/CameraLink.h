#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/ObjectInfoRecord.h"

struct OperationBlock;
struct ResponseBlock;

namespace pixadj {

struct DriverSession;
struct RecordedDevice;

// The object through which every camera operation goes. It holds no data of
// its own: the driver session (DriverSession) is module-wide, so the module
// serves one camera at a time. Creating it talks to nothing, and deleting it
// neither closes the session nor unloads the library.
class CameraLink {
public:
    CameraLink() = default;
    virtual ~CameraLink() = default;
    CameraLink(const CameraLink&) = delete;
    CameraLink& operator=(const CameraLink&) = delete;

    // The bytes of the event list that getEvents fetches (its buffer's size).
    static constexpr uint32_t EVENT_LIST_SIZE = 1536;
    // The most camera memory that one transaction moves.
    static constexpr uint32_t MEMORY_CHUNK = 2048;

    // Driver binding and device session. 1 success, 0 failure.
    [[nodiscard]] int resetLink();
    [[nodiscard]] int bindDriver();
    [[nodiscard]] int findCamera();
    [[nodiscard]] int openDevice();
    [[nodiscard]] int closeLink();

    // What the driver session bound and chose in this run, for the run
    // report; talks to nothing.
    void describe(RecordedDevice& device) const;

    // One PTP transaction through command 5, with the wait for a pending end;
    // the driver status (0 success).
    [[nodiscard]] uint32_t runTransaction(const OperationBlock& operation, uint32_t direction, uint32_t length,
                                          void* buffer, ResponseBlock& response);

    // 1 for the response OK, the response code for any other answer, 0 for a
    // driver failure or when no driver is bound.
    [[nodiscard]] int transact(const OperationBlock& operation, uint32_t direction, uint32_t length, void* buffer);

    // The operation set. 1 success, 0 failure (deviceReady: transact's result).
    [[nodiscard]] int captureMode(bool on);
    [[nodiscard]] int readCameraMemory(uint8_t area, uint32_t address, uint32_t length, void* buffer);
    [[nodiscard]] int writeCameraMemory(uint8_t area, uint32_t address, uint32_t length, const void* buffer);
    [[nodiscard]] int setCcdPower(bool on);
    [[nodiscard]] int flashUpdate(int kind);
    [[nodiscard]] int setProc(uint8_t mode);
    [[nodiscard]] int getDevicePropValue(uint16_t code, uint32_t size, void* buffer);
    [[nodiscard]] int setDevicePropValue(uint16_t code, uint32_t size, const void* buffer);
    [[nodiscard]] int startRelease();
    [[nodiscard]] int deviceReady();
    [[nodiscard]] int getEvents(uint8_t* list);
    [[nodiscard]] int getObjectInfo(uint32_t handle, ObjectInfoRecord& info);
    [[nodiscard]] int getObject(uint32_t handle, uint32_t size, void* buffer);

    // Composite operations. 1 success, 0 failure.
    [[nodiscard]] int transferCameraMemory(uint8_t area, bool read, uint32_t address, uint32_t length, void* buffer);
    [[nodiscard]] int applyExposureSettings(uint32_t shutter, uint16_t aperture, uint16_t iso);
    [[nodiscard]] int releaseAndWait(ObjectInfoRecord& info);
    // Pulls the picture into buffer, which holds capacity bytes.
    [[nodiscard]] int captureObject(void* buffer, std::size_t capacity, ObjectInfoRecord& info);

private:
    // The wait for the end of a pending transaction; its driver status.
    [[nodiscard]] uint32_t waitForPendingEnd(DriverSession& session);
};

} // namespace pixadj
