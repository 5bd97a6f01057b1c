// pixadj sim show / dump on state files written by the simulator's own writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/CameraMemory.h"
#include "tool/Commands.h"
#include "sim/StateFile.h"
#include "support/WorkDir.h"

namespace {

using pixadj::test::WorkDir;

// The four empty sections of a table as the module first writes it.
const std::vector<uint8_t> EMPTY_TABLE = {
    0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x01, 0x30, 0x30,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x00, 0, 0, 0, 0, 0, 0,
    0xE0, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x00,
};

int run(std::vector<std::string> args)
{
    args.insert(args.begin(), "sim");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    return pixadj::tool::simCommand(static_cast<int>(argv.size()), argv.data());
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SimCommandTest : public ::testing::Test {
protected:
    void writeState(uint8_t bodyFlag, const std::vector<uint8_t>& area3, const std::vector<uint8_t>& area5Copy)
    {
        ovxsim::CameraMemory memory;
        memory.area(5)[445] = bodyFlag;
        ASSERT_TRUE(memory.write(3, 0, static_cast<uint32_t>(area3.size()), area3.data()));
        ASSERT_TRUE(memory.write(5, 5144, static_cast<uint32_t>(area5Copy.size()), area5Copy.data()));
        std::string error;
        ASSERT_TRUE(ovxsim::StateFile::write(state, memory, error)) << error;
    }

    std::string show()
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(run({"show", "--state", state}), 0);
        return testing::internal::GetCapturedStdout();
    }

    WorkDir dir;
    std::string state = dir.file("state.bin");
};

TEST_F(SimCommandTest, ShowDecodesBodyFlagAndTableHeader)
{
    struct Case {
        const char* what;
        uint8_t bodyFlag;
        std::vector<uint8_t> area3;
        std::vector<uint8_t> area5Copy;
        std::vector<std::string> lines;
    };
    std::vector<uint8_t> otherCopy = EMPTY_TABLE;
    otherCopy[24] = 0x80;
    const std::vector<Case> cases{
        {"fresh camera", 0, {}, {},
         {"area 3: 65536 bytes", "area 5: 65536 bytes", "body flag (area 5, address 445): 0x00, the body may be adjusted",
          "marker   00 00 (not \"00\": no table written)"}},
        {"empty table, both copies", 0x80, EMPTY_TABLE, EMPTY_TABLE,
         {"0x80, bit 7 set: the body may not be adjusted", "      0       0      1", "      3      12      1",
          "marker   30 30", "extent   50 bytes (", "copy in area 5 (address 5144): the same"}},
        {"copies differ", 0, EMPTY_TABLE, otherCopy, {"copy in area 5 (address 5144): differs"}},
    };
    for (const Case& c : cases) {
        writeState(c.bodyFlag, c.area3, c.area5Copy);
        const std::string out = show();
        for (const std::string& line : c.lines)
            EXPECT_NE(out.find(line), std::string::npos) << c.what << ": " << line << "\n" << out;
    }
}

TEST_F(SimCommandTest, DumpWritesTheRequestedBytes)
{
    std::vector<uint8_t> area3(300);
    for (size_t i = 0; i < area3.size(); ++i)
        area3[i] = static_cast<uint8_t>(i * 7);
    writeState(0x80, area3, EMPTY_TABLE);
    struct Case {
        std::vector<std::string> range;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{"--area", "3", "--address", "10", "--length", "3"}, std::string{char(70), char(77), char(84)}},
        {{"--area", "5", "--address", "0x1BD", "--length", "1"}, std::string(1, char(0x80))},
        {{"--area", "5", "--address", "5144", "--length", "2"}, std::string{0, 0}},
        {{"--area", "3", "--address", "65535"}, std::string(1, 0)},
        {{"--area", "3", "--address", "65536"}, std::string()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"dump", "--state", state, "--out", dir.file("out.bin")};
        args.insert(args.end(), c.range.begin(), c.range.end());
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(readAll(dir.file("out.bin")), c.expected) << c.range[1] << " " << c.range.back();
    }
    // The whole area by default, to standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"dump", "--state", state, "--area", "3"}), 0);
    const std::string whole = testing::internal::GetCapturedStdout();
    ASSERT_EQ(whole.size(), 65536u);
    EXPECT_EQ(static_cast<uint8_t>(whole[299]), static_cast<uint8_t>(299 * 7));
}

TEST_F(SimCommandTest, ShowListsTheScenarioDevices)
{
    writeState(0, {}, {});
    dir.write("scenario.toml", "[camera]\nbodyFlag = 0x80\n[[devices]]\nmaker = \"OTHER\"\nmodel = \"B\"\n"
                               "[[devices]]\nfailInfo = true\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"show", "--state", state, "--scenario", dir.file("scenario.toml")}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {"devices: 2\n", "      1  OTHER  B\n",
                             "      2  OVXIM  T740 (simulated)  (its information cannot be read)\n",
                             "body flag written when the driver opens: 0x80\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    dir.write("bad.toml", "[camera]\nbusyCount = -2\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"show", "--state", state, "--scenario", dir.file("bad.toml")}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("camera.busyCount (line 2)"), std::string::npos);
}

TEST_F(SimCommandTest, StateFileFromTheEnvironment)
{
    writeState(0x80, {}, {});
    setenv("PIXADJ_SIM_STATE", state.c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"show"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("0x80"), std::string::npos);
    unsetenv("PIXADJ_SIM_STATE");
}

TEST_F(SimCommandTest, RefusesBadArgumentsAndUnreadableFiles)
{
    writeState(0, {}, {});
    dir.write("junk.bin", "OVXSTATE but not one");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::vector<Case> cases{
        {{}, 2},
        {{"list"}, 2},
        {{"show"}, 2}, // no state file named anywhere
        {{"show", "--state"}, 2},
        {{"show", "--state", state, "--area", "3"}, 2},
        {{"dump", "--state", state}, 2},
        {{"dump", "--state", state, "--area", "4"}, 2},
        {{"dump", "--state", state, "--area", "3", "--address", "65537"}, 2},
        {{"dump", "--state", state, "--area", "3", "--address", "65535", "--length", "2"}, 2},
        {{"dump", "--state", state, "--area", "3", "--address", "0xFFFFFFFF", "--length", "2"}, 2},
        {{"dump", "--state", state, "--area", "3", "--length", "12x"}, 2},
        {{"dump", "--state", state, "--area", "3", "--length", "-1"}, 2},
        {{"dump", "--state", state, "--area", "3", "--area", "5"}, 2},
        {{"show", "--state", dir.file("missing.bin")}, 1},
        {{"show", "--state", dir.file("junk.bin")}, 1},
        {{"dump", "--state", state, "--area", "3", "--out", dir.file("no/such/dir/out.bin")}, 1},
    };
    unsetenv("PIXADJ_SIM_STATE");
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(c.args), c.exitCode) << testing::PrintToString(c.args);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    }
}

} // namespace
