#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovx/driver.h"
#include "ovx/ptp.h"
#include "platform/LibraryLoader.h"
#include "platform/NativeLibrary.h"
#include "platform/SystemSleep.h"

namespace pixadj::test {

// What the callback of the open session has seen; the completion threads
// write it, the test reads it after command 6 or 7 has joined them.
inline std::atomic<uint32_t> doneEvents{0};
inline std::atomic<uint32_t> lastStatus{0};

inline void OVX_DRIVER_CALL onEvent(uint32_t value1, uint32_t value2)
{
    if (value1 == OVX_EVENT_TRANSACTION_DONE) {
        lastStatus = value2;
        ++doneEvents;
    }
}

// The simulated driver library of that name in the build tree.
inline std::string libraryPath(const char* name = "OvxPTP")
{
    return NativeLibrary::join(PIXADJ_SIM_DRIVER_DIR, LibraryLoader::fileName(name));
}

// What a transaction came back with: the driver's status, the camera's
// response, and whether the driver completes it later.
struct Answer {
    uint32_t status = 0;
    uint16_t response = 0;
    bool pending = false;
};

// One loaded driver library and the session a test opens through it.
class LoadedDriver {
public:
    explicit LoadedDriver(const std::string& path = libraryPath())
    {
        handle_ = NativeLibrary::open(path);
        if (!handle_)
            throw std::runtime_error(NativeLibrary::lastError());
        entry_ = reinterpret_cast<OvDriverEntryFunction>(NativeLibrary::symbol(handle_, "OvDriverEntry"));
    }
    ~LoadedDriver()
    {
        if (handle_)
            NativeLibrary::close(handle_);
    }
    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;

    uint32_t call(uint32_t command, void* block) { return entry_(command, block, ref); }

    uint32_t open(const char* tag = OVX_DRIVER_TAG)
    {
        OvxOpenDriverBlock block{};
        std::memcpy(block.tag, tag, 4);
        const uint32_t status = entry_(CMD_OPEN_DRIVER, &block, 0);
        ref = block.driverRef;
        return status;
    }

    uint32_t enumerate(uint32_t capacity, uint32_t* devices, uint32_t& count)
    {
        OvxEnumDevicesBlock block{OVX_ENUM_SELECTOR, capacity, devices};
        const uint32_t status = call(CMD_ENUM_DEVICES, &block);
        count = block.count;
        return status;
    }

    uint32_t deviceInfo(uint32_t id, DeviceInformationBlock* info)
    {
        OvxDeviceInfoBlock block{id, 0, 0, nullptr};
        const uint32_t status = call(CMD_DEVICE_INFO, &block);
        if (status != OVX_OK || !info)
            return status;
        block.info = reinterpret_cast<uint8_t*>(info);
        return call(CMD_DEVICE_INFO, &block);
    }

    uint32_t openDevice(uint32_t id = 1)
    {
        OvxOpenDeviceBlock block{id, 0, 0, onEvent, 0};
        const uint32_t status = call(CMD_OPEN_DEVICE, &block);
        session = block.sessionHandle;
        return status;
    }

    uint32_t closeDevice()
    {
        OvxCloseDeviceBlock block{0, session, {0, 0, 0}};
        return call(CMD_CLOSE_DEVICE, &block);
    }

    uint32_t close()
    {
        OvxCloseDriverBlock block{};
        return call(CMD_CLOSE_DRIVER, &block);
    }

    // Driver open and one session on device 1.
    void start()
    {
        ASSERT_EQ(open(), OVX_OK);
        ASSERT_EQ(openDevice(), OVX_OK);
    }

    Answer transact(uint16_t code, std::vector<uint32_t> parameters, uint32_t direction = DATA_NONE,
                    void* data = nullptr, uint32_t length = 0)
    {
        operation_ = OperationBlock{};
        operation_.operationCode = code;
        operation_.parameterCount = static_cast<uint32_t>(parameters.size());
        for (size_t i = 0; i < parameters.size() && i < 5; ++i)
            operation_.parameters[i] = parameters[i];
        response_ = ResponseBlock{};
        TransactionBlock block{session, direction,        0,         0, 0, sizeof operation_, &operation_, length,
                               data,    sizeof response_, &response_};
        const uint32_t endsBefore = doneEvents.load();
        Answer answer;
        answer.status = call(CMD_TRANSACTION, &block);
        answer.pending = block.pending != 0;
        // As the module does, a pending answer is read once the driver has
        // reported its end (so no "never" pending through here).
        while (answer.status == OVX_OK && answer.pending && doneEvents.load() == endsBefore)
            systemSleep(0);
        answer.response = response_.responseCode;
        return answer;
    }

    uint16_t read(uint16_t code, uint32_t address, std::vector<uint8_t>& out)
    {
        return transact(code, {address, static_cast<uint32_t>(out.size()), 0}, DATA_IN, out.data(),
                        static_cast<uint32_t>(out.size()))
            .response;
    }

    uint16_t write(uint16_t code, uint32_t address, std::vector<uint8_t> in)
    {
        return transact(code, {address, static_cast<uint32_t>(in.size()), 0}, DATA_OUT, in.data(),
                        static_cast<uint32_t>(in.size()))
            .response;
    }

    uint16_t simple(uint16_t code) { return transact(code, {0, 0, 0}).response; }

    uint32_t ref = 0;
    uint32_t session = 0;

private:
    NativeLibrary::Handle handle_ = nullptr;
    OvDriverEntryFunction entry_ = nullptr;
    // A pending transaction's blocks must outlive it: they live with the driver.
    OperationBlock operation_{};
    ResponseBlock response_{};
};

// Little-endian fields of a data phase.
inline uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

inline uint16_t u16At(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace pixadj::test
