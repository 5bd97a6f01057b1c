// pixadj sim show / dump on state files written by the simulator's own writer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "sim/CameraMemory.h"
#include "sim/StateFile.h"
#include "support/CapturedStdout.h"
#include "support/CaseName.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"
#include "tool/Commands.h"

namespace {

using pixadj::test::WorkDir;

// The four empty sections of a table as the module first writes it.
const std::vector<uint8_t> EMPTY_TABLE = {
    0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x01, 0x30,
    0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x00, 0,    0,    0,    0,    0,    0,    0xE0, 0x00,
    0,    0,    0,    0,    0,    0,    0xE0, 0x00, 0,    0,    0,    0,    0,    0,    0xE0, 0x00,
};

int run(std::vector<std::string> args)
{
    args.insert(args.begin(), {"pixadj", "sim"});
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (std::string& arg : args)
        argv.push_back(arg.data());
    return pixadj::tool::pixadjCommand(static_cast<int>(argv.size()), argv.data());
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

    // A state whose area 3 starts with 300 bytes of a pattern, the body flag
    // set, the empty table in area 5.
    void writeDumpedState()
    {
        std::vector<uint8_t> area3(300);
        for (size_t i = 0; i < area3.size(); ++i)
            area3[i] = static_cast<uint8_t>(i * 7);
        writeState(0x80, area3, EMPTY_TABLE);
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

struct ShowCase {
    const char* name;
    uint8_t bodyFlag;
    std::vector<uint8_t> area3;
    std::vector<uint8_t> area5Copy;
    std::vector<std::string> lines;
};

// The empty table with its first row marker changed.
std::vector<uint8_t> otherTable()
{
    std::vector<uint8_t> table = EMPTY_TABLE;
    table[24] = 0x80;
    return table;
}

const std::vector<ShowCase> SHOW_CASES{
    {"fresh camera",
     0,
     {},
     {},
     {"area 3: 65536 bytes", "area 5: 65536 bytes", "body flag (area 5, address 445): 0x00, the body may be adjusted",
      "marker   00 00 (not \"00\": no table written)"}},
    {"empty table, both copies",
     0x80,
     EMPTY_TABLE,
     EMPTY_TABLE,
     {"0x80, bit 7 set: the body may not be adjusted", "      0       0      1", "      3      12      1",
      "marker   30 30", "extent   50 bytes (", "copy in area 5 (address 5144): the same"}},
    {"copies differ", 0, EMPTY_TABLE, otherTable(), {"copy in area 5 (address 5144): differs"}},
};

using SimCommandShow = pixadj::test::WithCase<SimCommandTest, ShowCase>;

TEST_P(SimCommandShow, ShowDecodesBodyFlagAndTableHeader)
{
    const ShowCase& c = GetParam();
    writeState(c.bodyFlag, c.area3, c.area5Copy);
    const std::string out = show();
    for (const std::string& line : c.lines)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(States, SimCommandShow, ::testing::ValuesIn(SHOW_CASES), pixadj::test::CaseName());

struct DumpCase {
    std::vector<std::string> range;
    std::string expected;
};

const std::vector<DumpCase> DUMP_CASES{
    {{"--area", "3", "--address", "10", "--length", "3"}, std::string{char(70), char(77), char(84)}},
    {{"--area", "5", "--address", "0x1BD", "--length", "1"}, std::string(1, char(0x80))},
    {{"--area", "5", "--address", "5144", "--length", "2"}, std::string{0, 0}},
    {{"--area", "3", "--address", "65535"}, std::string(1, 0)},
    {{"--area", "3", "--address", "65536"}, std::string()},
};

using SimCommandDump = pixadj::test::WithCase<SimCommandTest, DumpCase>;

TEST_P(SimCommandDump, DumpWritesTheRequestedBytes)
{
    const DumpCase& c = GetParam();
    writeDumpedState();
    std::vector<std::string> args{"dump", "--state", state, "--out", dir.file("out.bin")};
    args.insert(args.end(), c.range.begin(), c.range.end());
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(readAll(dir.file("out.bin")), c.expected);
}

// Named after the range's arguments.
INSTANTIATE_TEST_SUITE_P(Ranges, SimCommandDump, ::testing::ValuesIn(DUMP_CASES),
                         [](const ::testing::TestParamInfo<DumpCase>& param) {
                             std::string words;
                             for (const std::string& word : param.param.range)
                                 words += word + " ";
                             return pixadj::test::caseName(words);
                         });

TEST_F(SimCommandTest, DumpWritesTheWholeAreaByDefaultToStandardOutput)
{
    writeDumpedState();
    pixadj::test::CapturedStdout captured;
    EXPECT_EQ(run({"dump", "--state", state, "--area", "3"}), 0);
    const std::string whole = captured.bytes();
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
    for (const char* line :
         {"devices: 2\n", "      1  OTHER  B\n", "      2  OVXIM  T740 (simulated)  (its information cannot be read)\n",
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
    pixadj::Environment::set("PIXADJ_SIM_STATE", state);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"show"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("0x80"), std::string::npos);
    pixadj::Environment::unset("PIXADJ_SIM_STATE");
}

struct RefusalCase {
    // STATE stands for the fixture's state file, DIR/ for its directory.
    std::vector<std::string> args;
    int exitCode;
};

const std::vector<RefusalCase> REFUSAL_CASES{
    {{}, 2},
    {{"list"}, 2},
    {{"show"}, 2}, // no state file named anywhere
    {{"show", "--state"}, 2},
    {{"show", "--state", "STATE", "--area", "3"}, 2},
    {{"dump", "--state", "STATE"}, 2},
    {{"dump", "--state", "STATE", "--area", "4"}, 2},
    {{"dump", "--state", "STATE", "--area", "3", "--address", "65537"}, 2},
    {{"dump", "--state", "STATE", "--area", "3", "--address", "65535", "--length", "2"}, 2},
    {{"dump", "--state", "STATE", "--area", "3", "--address", "0xFFFFFFFF", "--length", "2"}, 2},
    {{"dump", "--state", "STATE", "--area", "3", "--length", "12x"}, 2},
    {{"dump", "--state", "STATE", "--area", "3", "--length", "-1"}, 2},
    {{"dump", "--state", "STATE", "--area", "3", "--area", "5"}, 2},
    {{"show", "--state", "DIR/missing.bin"}, 1},
    {{"show", "--state", "DIR/junk.bin"}, 1},
    {{"dump", "--state", "STATE", "--area", "3", "--out", "DIR/no/such/dir/out.bin"}, 1},
};

// A state file and a file that is none.
class SimCommandRefusal : public SimCommandTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        writeState(0, {}, {});
        dir.write("junk.bin", "OVXSTATE but not one");
        pixadj::Environment::unset("PIXADJ_SIM_STATE");
    }

    std::vector<std::string> expanded(const std::vector<std::string>& args) const
    {
        std::vector<std::string> result;
        for (const std::string& arg : args) {
            if (arg == "STATE")
                result.push_back(state);
            else if (arg.rfind("DIR/", 0) == 0)
                result.push_back(dir.file(arg.substr(4)));
            else
                result.push_back(arg);
        }
        return result;
    }
};

TEST_P(SimCommandRefusal, RefusesBadArgumentsAndUnreadableFiles)
{
    const RefusalCase& c = GetParam();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(expanded(c.args)), c.exitCode) << testing::PrintToString(c.args);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

// Named after the arguments, "no arguments" for none.
INSTANTIATE_TEST_SUITE_P(Arguments, SimCommandRefusal, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                             std::string words;
                             for (const std::string& word : param.param.args)
                                 words += word + " ";
                             return pixadj::test::caseName(words.empty() ? "no arguments" : words);
                         });

} // namespace
