#include "SimDriver.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "Environment.h"
#include "FaultPlan.h"
#include "FileLock.h"
#include "FileSystem.h"
#include "Scenario.h"
#include "SimCamera.h"
#include "StateFile.h"
#include "Trace.h"
#include "WorkerThread.h"
#include "ovx/driver.h"

namespace ovxsim {

namespace {

constexpr uint32_t DRIVER_REF = 0x4F565801u;
constexpr uint32_t NO_RESPONSE = 0x10000u; // the trace shows rc=0000 for it

std::string hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

void complain(const std::string& what)
{
    std::fprintf(stderr, "ovxsim: %s\n", what.c_str());
}

// cmd=5 op=FE31 np=3 p=445,2,0 dir=1 len=2 status=0 rc=2001 pending=0
std::string transactionLine(const TransactionBlock& block, uint32_t status, uint32_t response)
{
    const OperationBlock& operation = *block.operation;
    std::string parameters;
    for (uint32_t i = 0; i < operation.parameterCount; ++i)
        parameters += (i ? "," : "") + std::to_string(operation.parameters[i]);
    return "cmd=5 op=" + hex4(operation.operationCode) + " np=" + std::to_string(operation.parameterCount) +
           " p=" + parameters + " dir=" + std::to_string(block.direction) + " len=" + std::to_string(block.dataLength) +
           " status=" + std::to_string(status) + " rc=" + hex4(response == NO_RESPONSE ? 0 : response) +
           " pending=" + std::to_string(block.pending ? 1 : 0);
}

// Writes the trace line "cmd=N<fields> status=S" and returns the status.
[[nodiscard]] uint32_t traced(uint32_t command, const std::string& fields, uint32_t status)
{
    Trace::append("cmd=" + std::to_string(command) + fields + " status=" + std::to_string(status));
    return status;
}

// A command 5 block the session can work with: both 28-byte blocks, a known
// direction, a data buffer for a data length, no data phase without a
// direction, and at most five parameters.
bool wellFormed(const TransactionBlock& block)
{
    return block.operationSize == sizeof(OperationBlock) && block.operation &&
           block.responseSize == sizeof(ResponseBlock) && block.response && block.direction <= DATA_OUT &&
           (block.dataLength == 0 || block.data) && (block.direction != DATA_NONE || block.dataLength == 0) &&
           block.operation->parameterCount <= 5;
}

std::string serialOf(uint32_t deviceId)
{
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%05u", deviceId);
    return serial;
}

void writeResponse(ResponseBlock* response, uint16_t code)
{
    *response = ResponseBlock{};
    response->responseCode = code;
}

} // namespace

// Everything the driver holds from command 1 to command 7.
class SimDriver::Session {
public:
    Session(Scenario scenario, CameraMemory memory, std::unique_ptr<SensorModel> sensor, std::string statePath)
        : scenario_(std::move(scenario))
        , faults_(scenario_.faults)
        , statePath_(std::move(statePath))
        , camera_(scenario_, std::move(memory), std::move(sensor), statePath_)
    {
    }

    // Reads the scenario and the state file that the environment names; null,
    // with one line on standard error, when either cannot be used.
    [[nodiscard]] static std::unique_ptr<Session> load();

    FaultPlan& faults() { return faults_; }

    [[nodiscard]] uint32_t enumerate(OvxEnumDevicesBlock& block);
    [[nodiscard]] uint32_t deviceInfo(OvxDeviceInfoBlock& block);
    [[nodiscard]] uint32_t openDevice(OvxOpenDeviceBlock& block);
    [[nodiscard]] uint32_t transaction(TransactionBlock& block, uint32_t& traceResponse);
    [[nodiscard]] uint32_t closeDevice(const OvxCloseDeviceBlock& block);

    // Waits until the completions started so far are delivered and their
    // threads have ended.
    void joinCompletions()
    {
        for (WorkerThread& thread : completions_)
            thread.join();
        completions_.clear();
    }

private:
    const DeviceSpec* device(uint32_t id) const
    {
        return id >= 1 && id <= scenario_.devices.size() ? &scenario_.devices[id - 1] : nullptr;
    }

    // Ends a transaction later, from a thread of the driver: the response
    // (if any) is in place before the callback reports the end.
    void completeLater(ResponseBlock* response, uint32_t responseCode, uint32_t status);

    // Takes the camera for the session, as a process claims a USB device:
    // the lock tied to the state file (the file it names, where it is a
    // link) and the flash as it is now. False, with one line on standard
    // error, when another process's session holds the camera or its state
    // cannot be read; the camera is then left as it is.
    [[nodiscard]] bool claimCamera();

    Scenario scenario_;
    FaultPlan faults_;
    std::string statePath_; // empty: a camera of this session alone
    FileLock cameraLock_;   // held from command 4 to command 6
    SimCamera camera_;
    uint32_t sessionHandle_ = 0;
    uint32_t sessionsOpened_ = 0;
    OvxEventCallback callback_ = nullptr;
    // Joined by commands 5, 6 and 7; what the library's unload finds here is
    // forgotten as WorkerThread's destructor forgets a thread.
    std::vector<WorkerThread> completions_;
};

std::unique_ptr<SimDriver::Session> SimDriver::Session::load()
{
    Scenario scenario;
    std::string error;
    const std::string scenarioPath = Environment::value("PIXADJ_SIM_SCENARIO");
    if (!scenarioPath.empty()) {
        std::optional<Scenario> loaded = Scenario::fromFile(scenarioPath, error);
        if (!loaded) {
            complain("scenario " + scenarioPath + ": " + error);
            return nullptr;
        }
        scenario = std::move(*loaded);
    }
    std::unique_ptr<SensorModel> sensor = SensorModel::fromToml(scenario.sensor ? &*scenario.sensor : nullptr, error);
    if (!sensor) {
        complain("scenario " + scenarioPath + ": " + error);
        return nullptr;
    }
    // Without a state file (or before the first flash update) the areas start
    // zero-filled.
    CameraMemory memory;
    const std::string statePath = Environment::value("PIXADJ_SIM_STATE");
    if (!statePath.empty() && FileSystem::exists(statePath)) {
        std::optional<CameraMemory> stored = StateFile::read(statePath, error);
        if (!stored) {
            complain("state file: " + error);
            return nullptr;
        }
        memory = std::move(*stored);
    }
    return std::make_unique<Session>(std::move(scenario), std::move(memory), std::move(sensor), statePath);
}

uint32_t SimDriver::Session::enumerate(OvxEnumDevicesBlock& block)
{
    if (block.selector != OVX_ENUM_SELECTOR || (block.count > 0 && !block.devices))
        return OVX_ERROR_BAD_BLOCK;
    const auto count = static_cast<uint32_t>(scenario_.devices.size());
    for (uint32_t i = 0; i < count && i < block.count; ++i)
        block.devices[i] = i + 1;
    block.count = count;
    return OVX_OK;
}

uint32_t SimDriver::Session::deviceInfo(OvxDeviceInfoBlock& block)
{
    const DeviceSpec* attached = device(block.deviceId);
    if (!attached)
        return OVX_ERROR_NO_DEVICE;
    if (attached->failInfo)
        return OVX_ERROR_IO;
    if (!block.info) {
        // The first call tells the size of the information block.
        block.first = OVX_DEVICE_INFO_SIZE;
        return OVX_OK;
    }
    DeviceInformationBlock info{};
    std::memcpy(info.makerName, attached->maker.data(), sizeof info.makerName);
    std::snprintf(info.model, sizeof info.model, "%s", attached->model.c_str());
    std::snprintf(info.serial, sizeof info.serial, "%s", serialOf(block.deviceId).c_str());
    std::memcpy(block.info, &info, sizeof info);
    return OVX_OK;
}

bool SimDriver::Session::claimCamera()
{
    if (statePath_.empty())
        return true;
    std::string error;
    switch (cameraLock_.take(FileSystem::linkTarget(statePath_) + ".lock", error)) {
    case FileLock::Outcome::held:
        complain("the camera of " + statePath_ + " is in a session of another process");
        return false;
    case FileLock::Outcome::failed:
        // Where no lock file can be made, no state file can be written
        // either (the flash update fails): there is nothing to guard.
        complain("cannot lock the camera: " + error + "; going on without the lock");
        break;
    case FileLock::Outcome::taken:
        break;
    }
    CameraMemory flash;
    if (FileSystem::exists(statePath_)) {
        std::optional<CameraMemory> stored = StateFile::read(statePath_, error);
        if (!stored) {
            complain("state file: " + error);
            cameraLock_.release();
            return false;
        }
        flash = std::move(*stored);
    }
    camera_.loadFlash(std::move(flash));
    return true;
}

uint32_t SimDriver::Session::openDevice(OvxOpenDeviceBlock& block)
{
    if (!device(block.deviceId))
        return OVX_ERROR_NO_DEVICE;
    if (sessionHandle_ != 0)
        return OVX_ERROR_BAD_SESSION; // the camera takes one session at a time
    if (!claimCamera())
        return OVX_ERROR_IO;
    sessionHandle_ = ++sessionsOpened_;
    callback_ = block.callback;
    camera_.attach(*device(block.deviceId), serialOf(block.deviceId));
    block.sessionHandle = sessionHandle_;
    return OVX_OK;
}

uint32_t SimDriver::Session::closeDevice(const OvxCloseDeviceBlock& block)
{
    if (sessionHandle_ == 0 || block.sessionHandle != sessionHandle_)
        return OVX_ERROR_BAD_SESSION;
    joinCompletions();
    sessionHandle_ = 0;
    callback_ = nullptr;
    cameraLock_.release();
    return OVX_OK;
}

uint32_t SimDriver::Session::transaction(TransactionBlock& block, uint32_t& traceResponse)
{
    if (sessionHandle_ == 0 || block.sessionHandle != sessionHandle_)
        return OVX_ERROR_BAD_SESSION;
    // One transaction at a time: an earlier one has ended before this starts.
    joinCompletions();

    const OperationBlock operation = *block.operation;
    const FaultSpec* fault = faults_.use(CMD_TRANSACTION, operation.operationCode);
    block.pending = 0;
    const std::span<uint8_t> callerData(static_cast<uint8_t*>(block.data), block.dataLength);

    if (fault && fault->pending == PendingKind::none) {
        if (fault->status != 0)
            return fault->status;
        traceResponse = *fault->response;
        writeResponse(block.response, *fault->response);
        return OVX_OK;
    }
    if (!fault) {
        traceResponse = camera_.answer(operation, block.direction, callerData);
        writeResponse(block.response, static_cast<uint16_t>(traceResponse));
        return OVX_OK;
    }

    block.pending = 1;
    if (fault->pending == PendingKind::never)
        return OVX_OK;
    if (fault->status != 0) {
        completeLater(nullptr, 0, fault->status);
        return OVX_OK;
    }
    if (fault->response) {
        traceResponse = *fault->response;
        completeLater(block.response, traceResponse, OVX_OK);
        return OVX_OK;
    }
    // The normal answer: the data phase is done before command 5 returns, the
    // response and the end come later. A module whose wait gives up early
    // then finds at most the 28-byte response written late, never the data.
    traceResponse = camera_.answer(operation, block.direction, callerData);
    completeLater(block.response, traceResponse, OVX_OK);
    return OVX_OK;
}

void SimDriver::Session::completeLater(ResponseBlock* response, uint32_t responseCode, uint32_t status)
{
    const OvxEventCallback callback = callback_;
    completions_.emplace_back([response, responseCode, status, callback] {
        if (response)
            writeResponse(response, static_cast<uint16_t>(responseCode));
        if (callback)
            callback(OVX_EVENT_TRANSACTION_DONE, status);
    });
}

SimDriver::SimDriver() = default;

SimDriver::~SimDriver() = default;

uint32_t SimDriver::entry(uint32_t command, void* block, uint32_t driverRef)
{
    std::lock_guard guard(lock_);
    if (command == CMD_OPEN_DRIVER)
        return openDriver(static_cast<OvxOpenDriverBlock*>(block));
    if (const uint32_t refused = refusal(command, block, driverRef); refused != OVX_OK)
        return traced(command, "", refused);
    switch (command) {
    case CMD_ENUM_DEVICES:
        return enumerateDevices(*static_cast<OvxEnumDevicesBlock*>(block));
    case CMD_DEVICE_INFO:
        return deviceInfo(*static_cast<OvxDeviceInfoBlock*>(block));
    case CMD_OPEN_DEVICE:
        return openDevice(*static_cast<OvxOpenDeviceBlock*>(block));
    case CMD_TRANSACTION:
        return transaction(*static_cast<TransactionBlock*>(block));
    case CMD_CLOSE_DEVICE:
        return closeDevice(*static_cast<const OvxCloseDeviceBlock*>(block));
    default: // CMD_CLOSE_DRIVER, the only command refusal() lets through besides these
        return closeDriver();
    }
}

uint32_t SimDriver::refusal(uint32_t command, const void* block, uint32_t driverRef) const
{
    if (command < CMD_ENUM_DEVICES || command > CMD_CLOSE_DRIVER)
        return OVX_ERROR_BAD_COMMAND;
    if (!session_ || driverRef != DRIVER_REF)
        return OVX_ERROR_BAD_SESSION;
    if (!block && command != CMD_CLOSE_DRIVER)
        return OVX_ERROR_BAD_BLOCK;
    return OVX_OK;
}

uint32_t SimDriver::injected(uint32_t command)
{
    const FaultSpec* fault = session_->faults().use(command, std::nullopt);
    return fault ? fault->status : uint32_t{OVX_OK};
}

uint32_t SimDriver::openDriver(OvxOpenDriverBlock* block)
{
    if (!block || std::memcmp(block->tag, OVX_DRIVER_TAG, sizeof block->tag) != 0)
        return traced(CMD_OPEN_DRIVER, "", OVX_ERROR_BAD_BLOCK);
    if (session_)
        return traced(CMD_OPEN_DRIVER, "", OVX_ERROR_BAD_SESSION);

    std::unique_ptr<Session> session = Session::load();
    if (!session)
        return traced(CMD_OPEN_DRIVER, "", OVX_ERROR_IO);
    if (const FaultSpec* fault = session->faults().use(CMD_OPEN_DRIVER, std::nullopt))
        return traced(CMD_OPEN_DRIVER, "", fault->status);
    session_ = std::move(session);
    block->driverRef = DRIVER_REF;
    return traced(CMD_OPEN_DRIVER, "", OVX_OK);
}

uint32_t SimDriver::enumerateDevices(OvxEnumDevicesBlock& block)
{
    const std::string capacity = " cap=" + std::to_string(block.count);
    uint32_t status = injected(CMD_ENUM_DEVICES);
    if (status == OVX_OK)
        status = session_->enumerate(block);
    Trace::append("cmd=2" + capacity + " status=" + std::to_string(status) + " count=" + std::to_string(block.count));
    return status;
}

uint32_t SimDriver::deviceInfo(OvxDeviceInfoBlock& block)
{
    uint32_t status = injected(CMD_DEVICE_INFO);
    if (status == OVX_OK)
        status = session_->deviceInfo(block);
    return traced(CMD_DEVICE_INFO, " dev=" + std::to_string(block.deviceId) + " info=" + (block.info ? "1" : "0"),
                  status);
}

uint32_t SimDriver::openDevice(OvxOpenDeviceBlock& block)
{
    uint32_t status = injected(CMD_OPEN_DEVICE);
    if (status == OVX_OK)
        status = session_->openDevice(block);
    Trace::append("cmd=4 dev=" + std::to_string(block.deviceId) + " status=" + std::to_string(status) +
                  " session=" + std::to_string(status == OVX_OK ? block.sessionHandle : 0));
    return status;
}

uint32_t SimDriver::transaction(TransactionBlock& block)
{
    if (!wellFormed(block))
        return traced(CMD_TRANSACTION, "", OVX_ERROR_BAD_BLOCK);
    uint32_t response = NO_RESPONSE;
    const uint32_t status = session_->transaction(block, response);
    Trace::append(transactionLine(block, status, response));
    return status;
}

uint32_t SimDriver::closeDevice(const OvxCloseDeviceBlock& block)
{
    uint32_t status = injected(CMD_CLOSE_DEVICE);
    if (status == OVX_OK)
        status = session_->closeDevice(block);
    return traced(CMD_CLOSE_DEVICE, " session=" + std::to_string(block.sessionHandle), status);
}

uint32_t SimDriver::closeDriver()
{
    const uint32_t status = injected(CMD_CLOSE_DRIVER);
    if (status == OVX_OK) {
        session_->joinCompletions();
        session_.reset();
    }
    return traced(CMD_CLOSE_DRIVER, "", status);
}

} // namespace ovxsim
