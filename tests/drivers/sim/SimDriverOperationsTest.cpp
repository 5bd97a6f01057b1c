// The simulated driver through its ABI: transactions and their response
// codes, the memory areas, the properties, the flash update and its state file.
// The library is loaded by the system's loader from the build tree, as the module loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/WithCase.h"

#include "SimDriverTest.h"

namespace pixadj::test {
namespace {

struct MalformedCase {
    const char* name;
    // Spoils a well-formed SystemIn; data is a buffer of 4 bytes.
    void (*spoil)(TransactionBlock&, OperationBlock&, uint8_t* data);
};

const std::vector<MalformedCase> MALFORMED_CASES{
    {"operation size", [](TransactionBlock& t, OperationBlock&, uint8_t*) { t.operationSize = 24; }},
    {"no operation", [](TransactionBlock& t, OperationBlock&, uint8_t*) { t.operation = nullptr; }},
    {"response size", [](TransactionBlock& t, OperationBlock&, uint8_t*) { t.responseSize = 0; }},
    {"no response", [](TransactionBlock& t, OperationBlock&, uint8_t*) { t.response = nullptr; }},
    {"direction 3", [](TransactionBlock& t, OperationBlock&, uint8_t*) { t.direction = 3; }},
    {"data without a buffer",
     [](TransactionBlock& t, OperationBlock&, uint8_t*) {
         t.direction = DATA_IN;
         t.dataLength = 4;
     }},
    {"data without a direction",
     [](TransactionBlock& t, OperationBlock&, uint8_t* data) {
         t.dataLength = 4;
         t.data = data;
     }},
    {"six parameters", [](TransactionBlock&, OperationBlock& o, uint8_t*) { o.parameterCount = 6; }},
};

using SimDriverMalformed = WithCase<SimDriverTest, MalformedCase>;

TEST_P(SimDriverMalformed, MalformedTransactionBlocksAreRefused)
{
    LoadedDriver driver;
    driver.start();
    OperationBlock operation{};
    operation.operationCode = VENDOR_OP_SYSTEM_IN;
    operation.parameterCount = 3;
    ResponseBlock response{};
    uint8_t data[4] = {};
    TransactionBlock block{driver.session, DATA_NONE,       0,        0, 0, sizeof operation, &operation, 0,
                           nullptr,        sizeof response, &response};
    GetParam().spoil(block, operation, data);
    EXPECT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_ERROR_BAD_BLOCK);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SimDriverMalformed, ::testing::ValuesIn(MALFORMED_CASES), CaseName());

struct OperationCase {
    const char* name;
    uint16_t code;
    std::vector<uint32_t> parameters;
    uint32_t direction;
    uint32_t length;
    uint16_t response;
};

const std::vector<OperationCase> OPERATION_CASES{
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
    {"GetObjectInfo without a picture",
     PTP_OP_GET_OBJECT_INFO,
     {CAPTURE_OBJECT_HANDLE},
     DATA_IN,
     1596,
     PTP_RC_INVALID_OBJECT_HANDLE},
    {"GetObject without a picture",
     PTP_OP_GET_OBJECT,
     {CAPTURE_OBJECT_HANDLE},
     DATA_IN,
     64,
     PTP_RC_INVALID_OBJECT_HANDLE},
};

using SimDriverOperation = WithCase<SimDriverTest, OperationCase>;

TEST_P(SimDriverOperation, OperationsAnswerWithResponseCodes)
{
    const OperationCase& c = GetParam();
    LoadedDriver driver;
    driver.start();
    std::vector<uint8_t> data(std::max<uint32_t>(c.length, 1536));
    const Answer answer =
        driver.transact(c.code, c.parameters, c.direction, c.length ? data.data() : nullptr, c.length);
    EXPECT_EQ(answer.status, OVX_OK);
    EXPECT_EQ(answer.response, c.response);
    EXPECT_FALSE(answer.pending);
}

INSTANTIATE_TEST_SUITE_P(Operations, SimDriverOperation, ::testing::ValuesIn(OPERATION_CASES), CaseName());

TEST_F(SimDriverTest, AParameterBeyondTheCountMustBeZero)
{
    LoadedDriver driver;
    driver.start();
    OperationBlock operation{};
    operation.operationCode = VENDOR_OP_DEVICE_READY;
    operation.parameters[0] = 1;
    ResponseBlock response{};
    TransactionBlock block{driver.session, DATA_NONE,       0,        0, 0, sizeof operation, &operation, 0,
                           nullptr,        sizeof response, &response};
    EXPECT_EQ(driver.call(CMD_TRANSACTION, &block), OVX_OK);
    EXPECT_EQ(response.responseCode, PTP_RC_INVALID_PARAMETER);
}

struct MemoryCase {
    const char* name;
    uint16_t code;
    uint32_t address;
    uint32_t length;     // the length parameter
    uint32_t dataLength; // the data phase
    uint32_t direction;
    uint16_t response;
};

const std::vector<MemoryCase> MEMORY_CASES{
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

using SimDriverMemory = WithCase<SimDriverTest, MemoryCase>;

TEST_P(SimDriverMemory, MemoryAccessStaysWithinItsArea)
{
    const MemoryCase& c = GetParam();
    LoadedDriver driver;
    driver.start();
    // Marks at both ends of both areas, to see that a refused access moves nothing.
    for (uint16_t write : {VENDOR_OP_WRITE_DEFECT_TABLE, VENDOR_OP_WRITE_RAM_CONFIG}) {
        ASSERT_EQ(driver.write(write, 0, {0x11}), PTP_RC_OK);
        ASSERT_EQ(driver.write(write, 65535, {0x22}), PTP_RC_OK);
    }
    std::vector<uint8_t> data(std::max<uint32_t>(c.dataLength, 1), 0x77);
    const Answer answer = driver.transact(c.code, {c.address, c.length, 0}, c.direction,
                                          c.dataLength ? data.data() : nullptr, c.dataLength);
    EXPECT_EQ(answer.response, c.response);
    if (c.response != PTP_RC_OK && c.direction == DATA_IN) {
        EXPECT_EQ(data[0], 0x77) << "the buffer is untouched";
    }
    for (uint16_t read : {VENDOR_OP_READ_DEFECT_TABLE, VENDOR_OP_READ_RAM_CONFIG}) {
        std::vector<uint8_t> first(1), last(1);
        ASSERT_EQ(driver.read(read, 0, first), PTP_RC_OK);
        ASSERT_EQ(driver.read(read, 65535, last), PTP_RC_OK);
        EXPECT_EQ(first[0], 0x11);
        EXPECT_EQ(last[0], 0x22) << "a refused write left the area's last byte alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Accesses, SimDriverMemory, ::testing::ValuesIn(MEMORY_CASES), CaseName());

TEST_F(SimDriverTest, AreasHoldWhatIsWrittenSeparately)
{
    LoadedDriver driver;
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
        LoadedDriver driver;
        driver.start();
        std::vector<uint8_t> bytes(2, 0xEE);
        ASSERT_EQ(driver.read(VENDOR_OP_READ_RAM_CONFIG, RAM_CONFIG_BODY_FLAG_ADDRESS, bytes), PTP_RC_OK);
        EXPECT_EQ(bytes[0], flag);
        EXPECT_EQ(bytes[1], 0);
    }
}

struct PropertyCase {
    const char* name;
    uint16_t property;
    uint32_t size;
    uint32_t defaultValue;
};

const std::vector<PropertyCase> PROPERTY_CASES{
    {"RawCompressionType", PROP_RAW_COMPRESSION_TYPE, 1, 0},    {"shutter", PROP_SHUTTER, 4, 0},
    {"ExposureIndex", PTP_PROP_EXPOSURE_INDEX, 2, 100},         {"FNumber", PTP_PROP_F_NUMBER, 2, 560},
    {"CompressionSetting", PTP_PROP_COMPRESSION_SETTING, 1, 0},
};

using SimDriverProperty = WithCase<SimDriverTest, PropertyCase>;

TEST_P(SimDriverProperty, PropertiesHaveTheirSizes)
{
    const PropertyCase& c = GetParam();
    LoadedDriver driver;
    driver.start();
    std::vector<uint8_t> value(c.size);
    EXPECT_EQ(driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {c.property}, DATA_IN, value.data(), c.size).response,
              PTP_RC_OK);
    uint32_t read = 0;
    for (uint32_t i = 0; i < c.size; ++i)
        read |= uint32_t{value[i]} << (8 * i);
    EXPECT_EQ(read, c.defaultValue);

    for (uint32_t i = 0; i < c.size; ++i)
        value[i] = static_cast<uint8_t>(0xA1 + i);
    EXPECT_EQ(driver.transact(PTP_OP_SET_DEVICE_PROP_VALUE, {c.property}, DATA_OUT, value.data(), c.size).response,
              PTP_RC_OK);
    std::vector<uint8_t> back(c.size);
    driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {c.property}, DATA_IN, back.data(), c.size);
    EXPECT_EQ(back, value);

    std::vector<uint8_t> wrong(c.size + 1);
    EXPECT_EQ(driver.transact(PTP_OP_SET_DEVICE_PROP_VALUE, {c.property}, DATA_OUT, wrong.data(), c.size + 1).response,
              PTP_RC_INVALID_PARAMETER);
    EXPECT_EQ(driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {c.property}, DATA_IN, wrong.data(), c.size + 1).response,
              PTP_RC_INVALID_PARAMETER);
}

INSTANTIATE_TEST_SUITE_P(Properties, SimDriverProperty, ::testing::ValuesIn(PROPERTY_CASES), CaseName());

TEST_F(SimDriverTest, OtherPropertiesAreNotSupported)
{
    LoadedDriver driver;
    driver.start();
    uint8_t byte = 0;
    EXPECT_EQ(driver.transact(PTP_OP_GET_DEVICE_PROP_VALUE, {0x5001}, DATA_IN, &byte, 1).response,
              PTP_RC_DEVICE_PROP_NOT_SUPPORTED);
    EXPECT_EQ(driver.transact(PTP_OP_SET_DEVICE_PROP_VALUE, {0x1D016}, DATA_OUT, &byte, 1).response,
              PTP_RC_DEVICE_PROP_NOT_SUPPORTED);
}

TEST_F(SimDriverTest, FlashUpdateKeepsTheAreasForTheNextSession)
{
    {
        LoadedDriver driver;
        driver.start();
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, {0x00, 0x00, 0x00, 0x01}), PTP_RC_OK);
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_RAM_CONFIG, 5144, {0xAB}), PTP_RC_OK);
        ASSERT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_OK);
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 8, {0xFF}), PTP_RC_OK) << "after the flash update";
        driver.close();
    }
    // The same library, still loaded elsewhere, starts afresh at command 1 too.
    LoadedDriver keepLoaded;
    for (int session = 0; session < 2; ++session) {
        LoadedDriver driver;
        driver.start();
        std::vector<uint8_t> table(9), config(1);
        ASSERT_EQ(driver.read(VENDOR_OP_READ_DEFECT_TABLE, 0, table), PTP_RC_OK);
        ASSERT_EQ(driver.read(VENDOR_OP_READ_RAM_CONFIG, 5144, config), PTP_RC_OK);
        EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0})) << "session " << session;
        EXPECT_EQ(config[0], 0xAB);
        driver.close();
    }
    // Nothing but the state file itself and the camera's lock file is left in
    // its directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "state.bin" || entry.path().filename() == "state.bin.lock" ||
                    entry.path().filename() == "scenario.toml" || entry.path().filename() == "trace.txt")
            << entry.path();
}

TEST_F(SimDriverTest, UnreadableStateFileRefusesTheDriver)
{
    for (const std::string& content : {std::string("OVXSTATE"), std::string(200, 'x')}) {
        dir.write("state.bin", content);
        LoadedDriver driver;
        testing::internal::CaptureStderr();
        EXPECT_EQ(driver.open(), OVX_ERROR_IO);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("state.bin"), std::string::npos);
    }
}

TEST_F(SimDriverTest, FailingFlashUpdateAnswersGeneralError)
{
    Environment::set("PIXADJ_SIM_STATE", dir.file("missing/state.bin"));
    LoadedDriver driver;
    testing::internal::CaptureStderr();
    driver.start();
    EXPECT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_GENERAL_ERROR);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("flash update"), std::string::npos) << said;
    EXPECT_NE(said.find("cannot lock the camera"), std::string::npos) << said;
}

} // namespace
} // namespace pixadj::test
