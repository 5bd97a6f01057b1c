// The simulated camera driver through its ABI: the library is loaded with
// dlopen from the build tree, as the module loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ovx/driver.h"
#include "ovx/ptp.h"
#include "support/WorkDir.h"

namespace {

using pixadj::test::WorkDir;

// What the callback of the open session has seen; the completion threads
// write it, the test reads it after command 6 or 7 has joined them.
std::atomic<uint32_t> doneEvents{0};
std::atomic<uint32_t> lastStatus{0};

void onEvent(uint32_t value1, uint32_t value2)
{
    if (value1 == OVX_EVENT_TRANSACTION_DONE) {
        lastStatus = value2;
        ++doneEvents;
    }
}

std::string libraryPath(const char* name = "libOvxPTP.so")
{
    return std::string(PIXADJ_SIM_DRIVER_DIR) + "/" + name;
}

struct Answer {
    uint32_t status = 0;
    uint16_t response = 0;
    bool pending = false;
};

// One loaded driver library and the session a test opens through it.
class Driver {
public:
    explicit Driver(const std::string& path = libraryPath())
    {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error(dlerror());
        entry_ = reinterpret_cast<OvDriverEntryFunction>(dlsym(handle_, "OvDriverEntry"));
    }
    ~Driver()
    {
        if (handle_)
            dlclose(handle_);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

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
        TransactionBlock block{session, direction, 0, 0, 0, sizeof operation_, &operation_, length, data,
                               sizeof response_, &response_};
        const uint32_t endsBefore = doneEvents.load();
        Answer answer;
        answer.status = call(CMD_TRANSACTION, &block);
        answer.pending = block.pending != 0;
        // As the module does, a pending answer is read once the driver has
        // reported its end (so no "never" pending through here).
        while (answer.status == OVX_OK && answer.pending && doneEvents.load() == endsBefore)
            std::this_thread::yield();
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
    void* handle_ = nullptr;
    OvDriverEntryFunction entry_ = nullptr;
    // A pending transaction's blocks must outlive it: they live with the driver.
    OperationBlock operation_{};
    ResponseBlock response_{};
};

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

uint16_t u16At(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each test in a fresh directory with its own scenario, state and trace files.
class SimDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PIXADJ_SIM_SCENARIO", dir.file("scenario.toml").c_str(), 1);
        setenv("PIXADJ_SIM_STATE", dir.file("state.bin").c_str(), 1);
        setenv("PIXADJ_SIM_TRACE", dir.file("trace.txt").c_str(), 1);
        scenario("");
        doneEvents = 0;
        lastStatus = 0;
    }
    void TearDown() override
    {
        unsetenv("PIXADJ_SIM_SCENARIO");
        unsetenv("PIXADJ_SIM_STATE");
        unsetenv("PIXADJ_SIM_TRACE");
    }

    void scenario(const std::string& text) { dir.write("scenario.toml", text); }

    std::vector<std::string> trace() const
    {
        std::ifstream in(dir.file("trace.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Runs a release to the picture: busy polls, event fetches until the
    // capture event, and returns the ObjectInfo dataset.
    std::vector<uint8_t> releaseToObjectInfo(Driver& driver)
    {
        EXPECT_EQ(driver.transact(VENDOR_OP_START_RELEASE, {0xFFFFFFFFu}).response, PTP_RC_OK);
        while (driver.transact(VENDOR_OP_DEVICE_READY, {}).response == PTP_RC_DEVICE_BUSY) {
        }
        std::vector<uint8_t> events(1536);
        for (int fetch = 0; fetch < 10; ++fetch) {
            EXPECT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
            if (u16At(events, 0) > 0)
                break;
        }
        std::vector<uint8_t> info(1596);
        EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, info.data(), 1596)
                      .response,
                  PTP_RC_OK);
        return info;
    }

    WorkDir dir;
};

TEST_F(SimDriverTest, OpenDriverChecksTheTagAndHandsOutAReference)
{
    struct Case {
        const char* tag;
        uint32_t status;
    };
    for (const Case& c : std::vector<Case>{{"1200", OVX_OK}, {"1201", OVX_ERROR_BAD_BLOCK}, {"0012", OVX_ERROR_BAD_BLOCK}}) {
        Driver driver;
        EXPECT_EQ(driver.open(c.tag), c.status) << c.tag;
        EXPECT_EQ(driver.ref != 0, c.status == OVX_OK) << c.tag;
        if (c.status == OVX_OK) {
            EXPECT_EQ(driver.close(), OVX_OK);
        }
    }
    Driver driver;
    EXPECT_EQ(driver.call(CMD_OPEN_DRIVER, nullptr), OVX_ERROR_BAD_BLOCK);
}

TEST_F(SimDriverTest, CommandsNeedTheOpenDriverAndItsReference)
{
    Driver driver;
    uint32_t count = 0;
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "before command 1";
    driver.start();
    const uint32_t ref = driver.ref;
    driver.ref = ref + 1;
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "another reference";
    EXPECT_EQ(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).status, OVX_ERROR_BAD_SESSION);
    driver.ref = ref;
    EXPECT_EQ(driver.call(8, nullptr), OVX_ERROR_BAD_COMMAND);
    EXPECT_EQ(driver.call(0, nullptr), OVX_ERROR_BAD_COMMAND);
    EXPECT_EQ(driver.open(), OVX_ERROR_BAD_SESSION) << "command 1 while open";
    driver.ref = ref;
    EXPECT_EQ(driver.close(), OVX_OK);
    EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "after command 7";
}

TEST_F(SimDriverTest, EnumerationCountsThenFillsUpToTheCapacity)
{
    struct Case {
        std::string devices;
        uint32_t capacity;
        uint32_t count;
    };
    std::string seventy;
    for (int i = 0; i < 70; ++i)
        seventy += "[[devices]]\n";
    const std::vector<Case> cases{
        {"", 64, 1},
        {"devices = []\n", 64, 0},
        {"[[devices]]\n[[devices]]\n[[devices]]\n", 2, 3},
        {seventy, 64, 70},
    };
    for (const Case& c : cases) {
        scenario(c.devices);
        Driver driver;
        ASSERT_EQ(driver.open(), OVX_OK);
        uint32_t count = 99;
        EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_OK);
        EXPECT_EQ(count, c.count);
        std::vector<uint32_t> ids(c.capacity + 4, 0xDEADBEEF);
        EXPECT_EQ(driver.enumerate(c.capacity, ids.data(), count), OVX_OK);
        EXPECT_EQ(count, c.count);
        for (uint32_t i = 0; i < ids.size(); ++i) {
            const uint32_t expected = i < c.capacity && i < c.count ? i + 1 : 0xDEADBEEF;
            EXPECT_EQ(ids[i], expected) << "entry " << i << " of " << c.count << " devices";
        }
        EXPECT_EQ(driver.enumerate(4, nullptr, count), OVX_ERROR_BAD_BLOCK) << "capacity without an array";
        OvxEnumDevicesBlock wrong{0x3001, 0, nullptr};
        EXPECT_EQ(driver.call(CMD_ENUM_DEVICES, &wrong), OVX_ERROR_BAD_BLOCK) << "selector";
        driver.close();
    }
}

TEST_F(SimDriverTest, DeviceInformationNamesMakerModelAndSerial)
{
    scenario("[camera]\nmaker = \"OVXIM\"\n"
             "[[devices]]\nmaker = \"OTHER\"\nmodel = \"Body A\"\n"
             "[[devices]]\nfailInfo = true\n"
             "[[devices]]\n");
    Driver driver;
    ASSERT_EQ(driver.open(), OVX_OK);
    struct Case {
        uint32_t id;
        uint32_t status;
        const char* maker;
        const char* model;
        const char* serial;
    };
    const std::vector<Case> cases{
        {1, OVX_OK, "OTHER", "Body A", "SIM00001"},
        {2, OVX_ERROR_IO, "", "", ""},
        {3, OVX_OK, "OVXIM", "T740 (simulated)", "SIM00003"},
        {4, OVX_ERROR_NO_DEVICE, "", "", ""},
        {0, OVX_ERROR_NO_DEVICE, "", "", ""},
    };
    for (const Case& c : cases) {
        DeviceInformationBlock info;
        std::memset(&info, 0xAA, sizeof info);
        EXPECT_EQ(driver.deviceInfo(c.id, &info), c.status) << "device " << c.id;
        if (c.status != OVX_OK)
            continue;
        EXPECT_EQ(std::string(info.makerName, 5), c.maker);
        EXPECT_STREQ(info.model, c.model);
        EXPECT_STREQ(info.serial, c.serial);
    }
    OvxDeviceInfoBlock first{1, 0, 0, nullptr};
    EXPECT_EQ(driver.call(CMD_DEVICE_INFO, &first), OVX_OK) << "the first call without a block";
}

// The texts of a PTP DeviceInfo dataset: manufacturer, model, version, serial.
std::vector<std::string> deviceInfoTexts(const std::vector<uint8_t>& data)
{
    size_t at = 2 + 4 + 2;
    const auto text = [&] {
        const uint8_t units = data[at++];
        std::string ascii;
        for (uint8_t i = 0; i + 1 < units; ++i)
            ascii += static_cast<char>(data[at + 2 * i]);
        at += 2 * units;
        return ascii;
    };
    text(); // VendorExtensionDesc
    at += 2; // FunctionalMode
    for (int array = 0; array < 5; ++array)
        at += 4 + 2 * u32At(data, at);
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i)
        texts.push_back(text());
    return texts;
}

TEST_F(SimDriverTest, GetDeviceInfoDescribesTheOpenDevice)
{
    scenario("[[devices]]\nmaker = \"OTHER\"\n[[devices]]\nmodel = \"Second body\"\n");
    for (uint32_t id : {1u, 2u}) {
        Driver driver;
        ASSERT_EQ(driver.open(), OVX_OK);
        ASSERT_EQ(driver.openDevice(id), OVX_OK);
        std::vector<uint8_t> data(1024);
        ASSERT_EQ(driver.transact(PTP_OP_GET_DEVICE_INFO, {}, DATA_IN, data.data(), 1024).response, PTP_RC_OK);
        const std::vector<std::string> expected =
            id == 1 ? std::vector<std::string>{"OTHER", "T740 (simulated)", "1.00", "SIM00001"}
                    : std::vector<std::string>{"OVXIM", "Second body", "1.00", "SIM00002"};
        EXPECT_EQ(deviceInfoTexts(data), expected);
    }
}

TEST_F(SimDriverTest, OneSessionAtATimeWithItsHandle)
{
    Driver driver;
    driver.start();
    const uint32_t first = driver.session;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(driver.openDevice(), OVX_ERROR_BAD_SESSION) << "second session";
    driver.session = first + 7;
    EXPECT_EQ(driver.closeDevice(), OVX_ERROR_BAD_SESSION);
    EXPECT_EQ(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).status, OVX_ERROR_BAD_SESSION);
    driver.session = first;
    EXPECT_EQ(driver.closeDevice(), OVX_OK);
    EXPECT_EQ(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).status, OVX_ERROR_BAD_SESSION) << "after close";
    EXPECT_EQ(driver.openDevice(9), OVX_ERROR_NO_DEVICE);
    EXPECT_EQ(driver.openDevice(), OVX_OK);
    EXPECT_NE(driver.session, first);
}

TEST_F(SimDriverTest, MalformedTransactionBlocksAreRefused)
{
    Driver driver;
    driver.start();
    OperationBlock operation{};
    operation.operationCode = VENDOR_OP_SYSTEM_IN;
    operation.parameterCount = 3;
    ResponseBlock response{};
    uint8_t data[4] = {};
    struct Case {
        const char* what;
        void (*spoil)(TransactionBlock&, OperationBlock&);
    };
    const std::vector<Case> cases{
        {"operation size", [](TransactionBlock& t, OperationBlock&) { t.operationSize = 24; }},
        {"no operation", [](TransactionBlock& t, OperationBlock&) { t.operation = nullptr; }},
        {"response size", [](TransactionBlock& t, OperationBlock&) { t.responseSize = 0; }},
        {"no response", [](TransactionBlock& t, OperationBlock&) { t.response = nullptr; }},
        {"direction 3", [](TransactionBlock& t, OperationBlock&) { t.direction = 3; }},
        {"data without a buffer", [](TransactionBlock& t, OperationBlock&) { t.direction = DATA_IN; t.dataLength = 4; }},
        {"data without a direction", [](TransactionBlock& t, OperationBlock&) { t.dataLength = 4; }},
        {"six parameters", [](TransactionBlock&, OperationBlock& o) { o.parameterCount = 6; }},
    };
    for (const Case& c : cases) {
        OperationBlock op = operation;
        TransactionBlock block{driver.session, DATA_NONE, 0, 0, 0, sizeof op, &op, 0, nullptr, sizeof response, &response};
        c.spoil(block, op);
        if (c.what == std::string("data without a direction"))
            block.data = data;
        EXPECT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_ERROR_BAD_BLOCK) << c.what;
    }
}

TEST_F(SimDriverTest, OperationsAnswerWithResponseCodes)
{
    Driver driver;
    driver.start();
    std::vector<uint8_t> buffer(2048);
    struct Case {
        const char* what;
        uint16_t code;
        std::vector<uint32_t> parameters;
        uint32_t direction;
        uint32_t length;
        uint16_t response;
    };
    const std::vector<Case> cases{
        {"GetDeviceInfo", PTP_OP_GET_DEVICE_INFO, {}, DATA_IN, 1024, PTP_RC_OK},
        {"SystemIn", VENDOR_OP_SYSTEM_IN, {0, 0, 0}, DATA_NONE, 0, PTP_RC_OK},
        {"SystemOut", VENDOR_OP_SYSTEM_OUT, {0, 0, 0}, DATA_NONE, 0, PTP_RC_OK},
        {"CCD on", VENDOR_OP_CCD_POWER_ON, {0, 0, 0}, DATA_NONE, 0, PTP_RC_OK},
        {"CCD off", VENDOR_OP_CCD_POWER_OFF, {0, 0, 0}, DATA_NONE, 0, PTP_RC_OK},
        {"setProc 0", VENDOR_OP_SET_PROC, {0, 0, 0}, DATA_NONE, 0, PTP_RC_OK},
        {"setProc 255", VENDOR_OP_SET_PROC, {255, 0, 0}, DATA_NONE, 0, PTP_RC_OK},
        {"setProc 256", VENDOR_OP_SET_PROC, {256, 0, 0}, DATA_NONE, 0, PTP_RC_INVALID_PARAMETER},
        {"DeviceReady idle", VENDOR_OP_DEVICE_READY, {}, DATA_NONE, 0, PTP_RC_OK},
        {"unknown operation", 0x9999, {}, DATA_NONE, 0, PTP_RC_OPERATION_NOT_SUPPORTED},
        {"OpenSession", PTP_OP_OPEN_SESSION, {1}, DATA_NONE, 0, PTP_RC_OPERATION_NOT_SUPPORTED},
        {"SystemIn two parameters", VENDOR_OP_SYSTEM_IN, {0, 0}, DATA_NONE, 0, PTP_RC_INVALID_PARAMETER},
        {"SystemIn non-zero", VENDOR_OP_SYSTEM_IN, {1, 0, 0}, DATA_NONE, 0, PTP_RC_INVALID_PARAMETER},
        {"release without 0xFFFFFFFF", VENDOR_OP_START_RELEASE, {0}, DATA_NONE, 0, PTP_RC_INVALID_PARAMETER},
        {"CCD on with data", VENDOR_OP_CCD_POWER_ON, {0, 0, 0}, DATA_OUT, 4, PTP_RC_INVALID_PARAMETER},
        {"GetDeviceInfo out", PTP_OP_GET_DEVICE_INFO, {}, DATA_OUT, 1024, PTP_RC_INVALID_PARAMETER},
        {"GetDeviceInfo too small", PTP_OP_GET_DEVICE_INFO, {}, DATA_IN, 16, PTP_RC_INVALID_PARAMETER},
        {"GetEvents not 1536", VENDOR_OP_GET_EVENTS, {}, DATA_IN, 1024, PTP_RC_INVALID_PARAMETER},
        {"GetObjectInfo without a picture", PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, 1596,
         PTP_RC_INVALID_OBJECT_HANDLE},
        {"GetObject without a picture", PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, 64,
         PTP_RC_INVALID_OBJECT_HANDLE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(std::max<uint32_t>(c.length, 1536));
        const Answer answer = driver.transact(c.code, c.parameters, c.direction, c.length ? data.data() : nullptr, c.length);
        EXPECT_EQ(answer.status, OVX_OK) << c.what;
        EXPECT_EQ(answer.response, c.response) << c.what;
        EXPECT_FALSE(answer.pending) << c.what;
    }

    // A parameter beyond the declared count must be zero.
    OperationBlock operation{};
    operation.operationCode = VENDOR_OP_DEVICE_READY;
    operation.parameters[0] = 1;
    ResponseBlock response{};
    TransactionBlock block{driver.session, DATA_NONE, 0, 0, 0, sizeof operation, &operation, 0, nullptr,
                           sizeof response, &response};
    EXPECT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_OK);
    EXPECT_EQ(response.responseCode, PTP_RC_INVALID_PARAMETER);
}

TEST_F(SimDriverTest, MemoryAccessStaysWithinItsArea)
{
    Driver driver;
    driver.start();
    // Marks at both ends of both areas, to see that a refused access moves nothing.
    for (uint16_t write : {VENDOR_OP_WRITE_DEFECT_TABLE, VENDOR_OP_WRITE_RAM_CONFIG}) {
        ASSERT_EQ(driver.write(write, 0, {0x11}), PTP_RC_OK);
        ASSERT_EQ(driver.write(write, 65535, {0x22}), PTP_RC_OK);
    }
    struct Case {
        const char* what;
        uint16_t code;
        uint32_t address;
        uint32_t length;      // the length parameter
        uint32_t dataLength;  // the data phase
        uint32_t direction;
        uint16_t response;
    };
    const std::vector<Case> cases{
        {"read last byte", VENDOR_OP_READ_DEFECT_TABLE, 65535, 1, 1, DATA_IN, PTP_RC_OK},
        {"read past the end", VENDOR_OP_READ_DEFECT_TABLE, 65535, 2, 2, DATA_IN, PTP_RC_INVALID_PARAMETER},
        {"read at the end", VENDOR_OP_READ_RAM_CONFIG, 65536, 1, 1, DATA_IN, PTP_RC_INVALID_PARAMETER},
        {"read wrapping round", VENDOR_OP_READ_RAM_CONFIG, 0xFFFFFFFFu, 2, 2, DATA_IN, PTP_RC_INVALID_PARAMETER},
        {"write past the end", VENDOR_OP_WRITE_RAM_CONFIG, 65535, 2, 2, DATA_OUT, PTP_RC_INVALID_PARAMETER},
        {"write wrapping round", VENDOR_OP_WRITE_DEFECT_TABLE, 0xFFFFFFFFu, 2, 2, DATA_OUT, PTP_RC_INVALID_PARAMETER},
        {"piece of 2048", VENDOR_OP_READ_RAM_CONFIG, 0, 2048, 2048, DATA_IN, PTP_RC_OK},
        {"piece of 2049", VENDOR_OP_READ_RAM_CONFIG, 0, 2049, 2049, DATA_IN, PTP_RC_INVALID_PARAMETER},
        {"length differs from the data phase", VENDOR_OP_READ_RAM_CONFIG, 0, 4, 2, DATA_IN, PTP_RC_INVALID_PARAMETER},
        {"read sent out", VENDOR_OP_READ_RAM_CONFIG, 0, 2, 2, DATA_OUT, PTP_RC_INVALID_PARAMETER},
        {"write sent in", VENDOR_OP_WRITE_RAM_CONFIG, 0, 2, 2, DATA_IN, PTP_RC_INVALID_PARAMETER},
        {"length 0", VENDOR_OP_READ_DEFECT_TABLE, 100, 0, 0, DATA_NONE, PTP_RC_OK},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(std::max<uint32_t>(c.dataLength, 1), 0x77);
        const Answer answer = driver.transact(c.code, {c.address, c.length, 0}, c.direction,
                                              c.dataLength ? data.data() : nullptr, c.dataLength);
        EXPECT_EQ(answer.response, c.response) << c.what;
        if (c.response != PTP_RC_OK && c.direction == DATA_IN) {
            EXPECT_EQ(data[0], 0x77) << c.what << ": the buffer is untouched";
        }
    }
    for (uint16_t read : {VENDOR_OP_READ_DEFECT_TABLE, VENDOR_OP_READ_RAM_CONFIG}) {
        std::vector<uint8_t> first(1), last(1);
        ASSERT_EQ(driver.read(read, 0, first), PTP_RC_OK);
        ASSERT_EQ(driver.read(read, 65535, last), PTP_RC_OK);
        EXPECT_EQ(first[0], 0x11);
        EXPECT_EQ(last[0], 0x22) << "a refused write left the area's last byte alone";
    }
}

TEST_F(SimDriverTest, AreasHoldWhatIsWrittenSeparately)
{
    Driver driver;
    driver.start();
    ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 5144, {1, 2, 3, 4}), PTP_RC_OK);
    ASSERT_EQ(driver.write(VENDOR_OP_WRITE_RAM_CONFIG, 5144, {9, 8}), PTP_RC_OK);
    std::vector<uint8_t> area3(4), area5(4);
    ASSERT_EQ(driver.read(VENDOR_OP_READ_DEFECT_TABLE, 5144, area3), PTP_RC_OK);
    ASSERT_EQ(driver.read(VENDOR_OP_READ_RAM_CONFIG, 5144, area5), PTP_RC_OK);
    EXPECT_EQ(area3, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(area5, (std::vector<uint8_t>{9, 8, 0, 0}));
}

TEST_F(SimDriverTest, BodyFlagStandsAtAddress445OfArea5)
{
    for (int flag : {0, 0x80, 0x7F}) {
        scenario("[camera]\nbodyFlag = " + std::to_string(flag) + "\n");
        Driver driver;
        driver.start();
        std::vector<uint8_t> bytes(2, 0xEE);
        ASSERT_EQ(driver.read(VENDOR_OP_READ_RAM_CONFIG, RAM_CONFIG_BODY_FLAG_ADDRESS, bytes), PTP_RC_OK);
        EXPECT_EQ(bytes[0], flag);
        EXPECT_EQ(bytes[1], 0);
    }
}

TEST_F(SimDriverTest, PropertiesHaveTheirSizes)
{
    Driver driver;
    driver.start();
    struct Case {
        uint16_t property;
        uint32_t size;
        uint32_t defaultValue;
    };
    const std::vector<Case> cases{
        {PROP_RAW_COMPRESSION_TYPE, 1, 0},
        {PROP_SHUTTER, 4, 0},
        {PTP_PROP_EXPOSURE_INDEX, 2, 100},
        {PTP_PROP_F_NUMBER, 2, 560},
        {PTP_PROP_COMPRESSION_SETTING, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> value(c.size);
        EXPECT_EQ(driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {c.property}, DATA_IN, value.data(), c.size).response,
                  PTP_RC_OK);
        uint32_t read = 0;
        for (uint32_t i = 0; i < c.size; ++i)
            read |= uint32_t{value[i]} << (8 * i);
        EXPECT_EQ(read, c.defaultValue) << std::hex << c.property;

        for (uint32_t i = 0; i < c.size; ++i)
            value[i] = static_cast<uint8_t>(0xA1 + i);
        EXPECT_EQ(driver.transact(PTP_OP_SET_DEVICE_PROP_VALUE, {c.property}, DATA_OUT, value.data(), c.size).response,
                  PTP_RC_OK);
        std::vector<uint8_t> back(c.size);
        driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {c.property}, DATA_IN, back.data(), c.size);
        EXPECT_EQ(back, value) << std::hex << c.property;

        std::vector<uint8_t> wrong(c.size + 1);
        EXPECT_EQ(driver.transact(PTP_OP_SET_DEVICE_PROP_VALUE, {c.property}, DATA_OUT, wrong.data(), c.size + 1)
                      .response,
                  PTP_RC_INVALID_PARAMETER)
            << std::hex << c.property;
        EXPECT_EQ(driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {c.property}, DATA_IN, wrong.data(), c.size + 1)
                      .response,
                  PTP_RC_INVALID_PARAMETER)
            << std::hex << c.property;
    }
    uint8_t byte = 0;
    EXPECT_EQ(driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {0x5001}, DATA_IN, &byte, 1).response,
              PTP_RC_DEVICE_PROP_NOT_SUPPORTED);
    EXPECT_EQ(driver.transact(PTP_OP_SET_DEVICE_PROP_VALUE, {0x1D016}, DATA_OUT, &byte, 1).response,
              PTP_RC_DEVICE_PROP_NOT_SUPPORTED);
}

TEST_F(SimDriverTest, ReleaseAnswersBusyThenAnnouncesThePicture)
{
    struct Case {
        uint32_t busyCount;
        uint32_t eventFetches;
        std::vector<uint16_t> otherEvents;
        uint16_t captureEvent;
    };
    const std::vector<Case> cases{
        {0, 0, {}, 0xC001},
        {2, 1, {0x4006}, 0xC001},
        {19, 59, {0x4002, 0x4006}, 0xC101},
        {20, 3, {}, 0xC001},
    };
    for (const Case& c : cases) {
        std::string others;
        for (uint16_t code : c.otherEvents)
            others += (others.empty() ? "" : ", ") + std::to_string(code);
        scenario("[camera]\nbusyCount = " + std::to_string(c.busyCount) + "\neventFetches = " +
                 std::to_string(c.eventFetches) + "\notherEvents = [" + others + "]\ncaptureEvent = " +
                 std::to_string(c.captureEvent) + "\n");
        Driver driver;
        driver.start();
        for (int release = 0; release < 2; ++release) {
            ASSERT_EQ(driver.transact(VENDOR_OP_START_RELEASE, {0xFFFFFFFFu}).response, PTP_RC_OK);
            for (uint32_t i = 0; i < c.busyCount; ++i)
                EXPECT_EQ(driver.transact(VENDOR_OP_DEVICE_READY, {}).response, PTP_RC_DEVICE_BUSY) << i;
            EXPECT_EQ(driver.transact(VENDOR_OP_DEVICE_READY, {}).response, PTP_RC_OK);
            std::vector<uint8_t> events(1536, 0xCC);
            for (uint32_t i = 0; i < c.eventFetches; ++i) {
                ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
                EXPECT_EQ(u16At(events, 0), 0) << "fetch " << i;
                std::vector<uint8_t> info(1596);
                EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, info.data(), 1596)
                              .response,
                          PTP_RC_INVALID_OBJECT_HANDLE)
                    << "no picture before the event";
            }
            ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
            ASSERT_EQ(u16At(events, 0), c.otherEvents.size() + 1);
            for (size_t i = 0; i < c.otherEvents.size(); ++i)
                EXPECT_EQ(u16At(events, 2 + 6 * i), c.otherEvents[i]);
            const size_t capture = 2 + 6 * c.otherEvents.size();
            EXPECT_EQ(u16At(events, capture), c.captureEvent);
            EXPECT_EQ(u32At(events, capture + 2), CAPTURE_OBJECT_HANDLE);
            EXPECT_EQ(events[capture + 6], 0) << "the rest of the data phase is zero";
            ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
            EXPECT_EQ(u16At(events, 0), 0) << "the event comes once";

            std::vector<uint8_t> info(1596);
            ASSERT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, info.data(), 1596)
                          .response,
                      PTP_RC_OK);
            const uint32_t size = u32At(info, 8);
            EXPECT_GT(size, 0u);
            EXPECT_EQ(u32At(info, 26), 3904u);
            EXPECT_EQ(u32At(info, 30), 2616u);
            EXPECT_EQ(u32At(info, 34), 12u);
            EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {1}, DATA_IN, info.data(), 1596).response,
                      PTP_RC_INVALID_OBJECT_HANDLE);
            std::vector<uint8_t> picture(size + 1);
            EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, picture.data(), size - 1)
                          .response,
                      PTP_RC_INVALID_PARAMETER);
            EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, picture.data(), size + 1)
                          .response,
                      PTP_RC_INVALID_PARAMETER);
            EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT, {CAPTURE_OBJECT_HANDLE}, DATA_IN, picture.data(), size)
                          .response,
                      PTP_RC_OK);
        }
    }
}

TEST_F(SimDriverTest, EventCountMayClaimMoreThanTheListHolds)
{
    scenario("[camera]\neventFetches = 0\notherEvents = []\neventCount = 400\n");
    Driver driver;
    driver.start();
    ASSERT_EQ(driver.transact(VENDOR_OP_START_RELEASE, {0xFFFFFFFFu}).response, PTP_RC_OK);
    std::vector<uint8_t> events(1536);
    ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
    EXPECT_EQ(u16At(events, 0), 400);
    EXPECT_EQ(u16At(events, 2), EVENT_CAPTURE_COMPLETE);
}

TEST_F(SimDriverTest, WithoutCaptureEventThePictureNeverComes)
{
    scenario("[camera]\ncaptureEvent = 0\n");
    Driver driver;
    driver.start();
    ASSERT_EQ(driver.transact(VENDOR_OP_START_RELEASE, {0xFFFFFFFFu}).response, PTP_RC_OK);
    std::vector<uint8_t> events(1536);
    for (int fetch = 0; fetch < 60; ++fetch) {
        ASSERT_EQ(driver.transact(VENDOR_OP_GET_EVENTS, {}, DATA_IN, events.data(), 1536).response, PTP_RC_OK);
        ASSERT_EQ(u16At(events, 0), 0) << fetch;
    }
    std::vector<uint8_t> info(1596);
    EXPECT_EQ(driver.transact(PTP_OP_GET_OBJECT_INFO, {CAPTURE_OBJECT_HANDLE}, DATA_IN, info.data(), 1596).response,
              PTP_RC_INVALID_OBJECT_HANDLE);
}

TEST_F(SimDriverTest, FaultsAnswerTheirUse)
{
    struct Case {
        const char* what;
        std::string faults;
        std::vector<Answer> answers; // of five SystemIn transactions in a row
    };
    const Answer ok{OVX_OK, PTP_RC_OK, false};
    const std::vector<Case> cases{
        {"third use", "[[faults]]\noperation = 0xFC01\nuse = 3\nresponse = 0x2002\n",
         {ok, ok, {OVX_OK, PTP_RC_GENERAL_ERROR, false}, ok, ok}},
        {"every use", "[[faults]]\noperation = 0xFC01\nstatus = 7\n",
         {{7, 0, false}, {7, 0, false}, {7, 0, false}, {7, 0, false}, {7, 0, false}}},
        {"another operation", "[[faults]]\noperation = 0xFC02\nstatus = 7\n", {ok, ok, ok, ok, ok}},
        {"the first that matches wins",
         "[[faults]]\noperation = 0xFC01\nuse = 2\nstatus = 9\n[[faults]]\noperation = 0xFC01\nresponse = 0x2019\n",
         {{OVX_OK, PTP_RC_DEVICE_BUSY, false}, {9, 0, false}, {OVX_OK, PTP_RC_DEVICE_BUSY, false},
          {OVX_OK, PTP_RC_DEVICE_BUSY, false}, {OVX_OK, PTP_RC_DEVICE_BUSY, false}}},
        {"any operation counts the command's uses", "[[faults]]\nuse = 4\nresponse = 0x2002\n",
         {ok, ok, {OVX_OK, PTP_RC_GENERAL_ERROR, false}, ok, ok}},
    };
    for (const Case& c : cases) {
        scenario(c.faults);
        Driver driver;
        driver.start(); // command 5's first use is nobody's: GetDeviceInfo comes below
        std::vector<uint8_t> info(1024);
        driver.transact(PTP_OP_GET_DEVICE_INFO, {}, DATA_IN, info.data(), 1024);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            const Answer answer = driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0});
            EXPECT_EQ(answer.status, c.answers[i].status) << c.what << ", use " << i + 1;
            EXPECT_EQ(answer.response, c.answers[i].response) << c.what << ", use " << i + 1;
        }
    }
}

TEST_F(SimDriverTest, AFailedWriteLeavesMemoryAsItWas)
{
    scenario("[[faults]]\noperation = 0xFD19\nuse = 2\nresponse = 0x2002\n");
    Driver driver;
    driver.start();
    EXPECT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {1, 1}), PTP_RC_OK);
    EXPECT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {2, 2}), PTP_RC_GENERAL_ERROR);
    std::vector<uint8_t> bytes(2);
    ASSERT_EQ(driver.read(VENDOR_OP_READ_DEFECT_TABLE, 0, bytes), PTP_RC_OK);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 1}));
}

TEST_F(SimDriverTest, FaultsOnDriverCommands)
{
    constexpr uint32_t INJECTED = 42;
    const uint32_t ok = OVX_OK;
    struct Case {
        uint32_t command;
        uint32_t use;
    };
    for (const Case& c : std::vector<Case>{{1, 0}, {2, 2}, {3, 1}, {4, 0}, {6, 1}, {7, 1}}) {
        scenario("[[faults]]\ncommand = " + std::to_string(c.command) + "\nuse = " + std::to_string(c.use) +
                 "\nstatus = 42\n");
        Driver driver;
        const uint32_t open = driver.open();
        if (c.command == 1) {
            EXPECT_EQ(open, INJECTED);
            uint32_t count = 0;
            EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_ERROR_BAD_SESSION) << "the driver did not open";
            continue;
        }
        ASSERT_EQ(open, OVX_OK);
        uint32_t count = 0;
        uint32_t ids[64];
        EXPECT_EQ(driver.enumerate(0, nullptr, count), OVX_OK);
        EXPECT_EQ(driver.enumerate(64, ids, count), c.command == 2 ? INJECTED : ok);
        DeviceInformationBlock info;
        EXPECT_EQ(driver.deviceInfo(1, &info), c.command == 3 ? INJECTED : ok);
        EXPECT_EQ(driver.openDevice(), c.command == 4 ? INJECTED : ok);
        if (c.command == 4)
            continue;
        EXPECT_EQ(driver.closeDevice(), c.command == 6 ? INJECTED : ok);
        EXPECT_EQ(driver.close(), c.command == 7 ? INJECTED : ok);
    }
}

TEST_F(SimDriverTest, PendingTransactionsCompleteFromADriverThread)
{
    struct Case {
        const char* what;
        std::string fault;
        uint32_t doneEvents;
        uint32_t status;    // value2 of the completion
        uint16_t response;  // the response block once complete
        uint8_t data;       // the first byte read
    };
    const std::vector<Case> cases{
        {"normal answer", "pending = \"complete\"\n", 1, OVX_OK, PTP_RC_OK, 0x5A},
        {"with a response", "pending = \"complete\"\nresponse = 0x2019\n", 1, OVX_OK, PTP_RC_DEVICE_BUSY, 0xEE},
        {"with a status", "pending = \"complete\"\nstatus = 6\n", 1, 6, 0, 0xEE},
        {"never", "pending = \"never\"\n", 0, OVX_OK, 0, 0xEE},
    };
    for (const Case& c : cases) {
        scenario("[[faults]]\noperation = 0xFE19\n" + c.fault);
        doneEvents = 0;
        lastStatus = 0;
        Driver driver;
        driver.start();
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {0x5A}), PTP_RC_OK);
        std::vector<uint8_t> data(1, 0xEE);
        OperationBlock operation{VENDOR_OP_READ_DEFECT_TABLE, 0, 3, {0, 1, 0, 0, 0}};
        ResponseBlock response{};
        TransactionBlock block{driver.session, DATA_IN, 0, 0, 0, sizeof operation, &operation, 1, data.data(),
                               sizeof response, &response};
        EXPECT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_OK) << c.what;
        EXPECT_EQ(block.pending, 1u) << c.what;
        // Closing the session joins the driver's threads: the completion has been delivered.
        EXPECT_EQ(driver.closeDevice(), OVX_OK);
        EXPECT_EQ(doneEvents.load(), c.doneEvents) << c.what;
        EXPECT_EQ(lastStatus.load(), c.status) << c.what;
        EXPECT_EQ(response.responseCode, c.response) << c.what;
        EXPECT_EQ(data[0], c.data) << c.what;
    }
}

TEST_F(SimDriverTest, PendingCompletionOfAnUnloadedLibraryIsJoined)
{
    scenario("[[faults]]\noperation = 0xFC01\npending = \"complete\"\n");
    doneEvents = 0;
    // The blocks outlive the library; the completion may still be running
    // when it is unloaded without command 6 or 7, which must join it.
    OperationBlock operation{VENDOR_OP_SYSTEM_IN, 0, 3, {0, 0, 0, 0, 0}};
    ResponseBlock response{};
    {
        Driver driver;
        driver.start();
        TransactionBlock block{driver.session, DATA_NONE, 0, 0, 0, sizeof operation, &operation, 0, nullptr,
                               sizeof response, &response};
        ASSERT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_OK);
        EXPECT_EQ(block.pending, 1u);
    }
    EXPECT_EQ(doneEvents.load(), 1u);
    EXPECT_EQ(response.responseCode, PTP_RC_OK);
    EXPECT_EQ(dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was unloaded";
}

TEST_F(SimDriverTest, FlashUpdateKeepsTheAreasForTheNextSession)
{
    {
        Driver driver;
        driver.start();
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {0x00, 0x00, 0x00, 0x01}), PTP_RC_OK);
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_RAM_CONFIG, 5144, {0xAB}), PTP_RC_OK);
        ASSERT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_OK);
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 8, {0xFF}), PTP_RC_OK) << "after the flash update";
        driver.close();
    }
    // The same library, still loaded elsewhere, starts afresh at command 1 too.
    Driver keepLoaded;
    for (int session = 0; session < 2; ++session) {
        Driver driver;
        driver.start();
        std::vector<uint8_t> table(9), config(1);
        ASSERT_EQ(driver.read(VENDOR_OP_READ_DEFECT_TABLE, 0, table), PTP_RC_OK);
        ASSERT_EQ(driver.read(VENDOR_OP_READ_RAM_CONFIG, 5144, config), PTP_RC_OK);
        EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0})) << "session " << session;
        EXPECT_EQ(config[0], 0xAB);
        driver.close();
    }
    // Nothing but the state file itself is left in its directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "state.bin" || entry.path().filename() == "scenario.toml" ||
                    entry.path().filename() == "trace.txt")
            << entry.path();
}

TEST_F(SimDriverTest, UnreadableStateFileRefusesTheDriver)
{
    for (const std::string& content : {std::string("OVXSTATE"), std::string(200, 'x')}) {
        dir.write("state.bin", content);
        Driver driver;
        testing::internal::CaptureStderr();
        EXPECT_EQ(driver.open(), OVX_ERROR_IO);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("state.bin"), std::string::npos);
    }
}

TEST_F(SimDriverTest, FailingFlashUpdateAnswersGeneralError)
{
    setenv("PIXADJ_SIM_STATE", dir.file("missing/state.bin").c_str(), 1);
    Driver driver;
    driver.start();
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_GENERAL_ERROR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("flash update"), std::string::npos);
}

TEST_F(SimDriverTest, BadScenarioIsRefusedNamingTheKey)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases{
        {"[camera]\nbusyCount = -1\n", "camera.busyCount (line 2): out of range"},
        {"[camera]\n\nmaker = \"OVX\"\n", "camera.maker (line 3): expected 5 printable ASCII characters"},
        {"[camera]\nbusyCuont = 2\n", "camera.busyCuont (line 2): unknown key"},
        {"[camra]\n", "camra (line 1): unknown key"},
        {"[camera]\nbodyFlag = \"yes\"\n", "camera.bodyFlag (line 2): expected an integer"},
        {"[camera]\notherEvents = 4\n", "camera.otherEvents (line 2): expected an array"},
        {"[[devices]]\nfailInfo = 1\n", "devices[0].failInfo (line 2): expected true or false"},
        {"[[faults]]\noperation = 0xFC01\npending = \"later\"\n", "faults[0].pending (line 3)"},
        {"[[faults]]\noperation = 0xFC01\n", "faults[0] (line 1): needs status, response or pending"},
        {"[[faults]]\ncommand = 3\nresponse = 0x2002\n", "faults[0].response (line 3): only with command 5"},
        {"[[faults]]\ncommand = 8\nstatus = 1\n", "faults[0].command (line 2): out of range"},
        {"[[faults]]\nstatus = 1\nresponse = 0x2002\n", "give status or response, not both"},
        {"[camera\n", "syntax error (line 1)"},
    };
    for (const Case& c : cases) {
        scenario(c.text);
        Driver driver;
        testing::internal::CaptureStderr();
        EXPECT_EQ(driver.open(), OVX_ERROR_IO) << c.text;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

TEST_F(SimDriverTest, TraceShowsEveryCommand)
{
    scenario("[[faults]]\noperation = 0xFC41\npending = \"complete\"\n");
    Driver driver;
    driver.start();
    std::vector<uint8_t> flag(2);
    driver.read(VENDOR_OP_READ_RAM_CONFIG, 445, flag);
    driver.simple(VENDOR_OP_CCD_POWER_ON);
    driver.transact(VENDOR_OP_DEVICE_READY, {});
    driver.closeDevice();
    driver.close();
    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "cmd=1 status=0",
                           "cmd=4 dev=1 status=0 session=1",
                           "cmd=5 op=FE31 np=3 p=445,2,0 dir=1 len=2 status=0 rc=2001 pending=0",
                           "cmd=5 op=FC41 np=3 p=0,0,0 dir=0 len=0 status=0 rc=2001 pending=1",
                           "cmd=5 op=90C8 np=0 p= dir=0 len=0 status=0 rc=2001 pending=0",
                           "cmd=6 session=1 status=0",
                           "cmd=7 status=0",
                       }));
}

int entriesOf(const char* folder)
{
    int count = 0;
    DIR* entries = opendir(folder);
    while (dirent* entry = readdir(entries))
        count += entry->d_name[0] != '.';
    closedir(entries);
    return count;
}

TEST_F(SimDriverTest, ManyRunsLeaveNoDescriptorOrThreadBehind)
{
    scenario("[[faults]]\noperation = 0xFC01\npending = \"complete\"\n");
    // Counted with the directory of each open, so the two counts compare alike.
    const int descriptors = entriesOf("/proc/self/fd");
    const int threads = entriesOf("/proc/self/task");
    for (int run = 0; run < 200; ++run) {
        Driver driver;
        driver.start();
        EXPECT_TRUE(driver.transact(VENDOR_OP_SYSTEM_IN, {0, 0, 0}).pending);
        if (run % 2 == 0)
            driver.simple(VENDOR_OP_FLASH_RAM_CONFIG);
        driver.closeDevice();
        driver.close();
    }
    EXPECT_EQ(entriesOf("/proc/self/fd"), descriptors);
    EXPECT_EQ(entriesOf("/proc/self/task"), threads);
}

TEST_F(SimDriverTest, BothLibraryNamesAreTheSameDriver)
{
    Driver driver(libraryPath("libOvxPTPDi.so"));
    driver.start();
    EXPECT_EQ(driver.simple(VENDOR_OP_SYSTEM_IN), PTP_RC_OK);
}

} // namespace
