// Both compensations end to end through StartAdj in-process, on the simulated
// camera with injected defects: the defect table the camera holds afterwards,
// the window's log and totals, the codes of failing camera steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "defect/DefectTableCodec.h"
#include "entry/StartAdjustment.h"
#include "sim/StateFile.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/HexBytes.h"
#include "support/SimDriverRig.h"
#include "support/WithCase.h"
#include "tool/StationSettings.h"
#include "ui/RecordingProgressView.h"
#include "ui/ViewFactory.h"

namespace pixadj {
namespace {

// (row, column, flags) of a table entry.
using TableEntry = std::tuple<uint32_t, uint32_t, uint8_t>;

// Single dark and bright pixels, a pair two columns apart, one pixel at each
// edge of the area (columns 2 and 3899), a 3 x 3 cluster, and two hot pixels
// that only the dark exposures show, one of them two columns right of the
// dark pixel. Exact frames, so that every log line is known.
const char* const DEFECTS = R"(
[sensor]
noise = 0
shading = 0
defects = [
  { x = 1000, y = 500, kind = "dark", strength = 0.6 },
  { x = 2500, y = 1800, kind = "bright", strength = 0.5 },
  { x = 1500, y = 1001, kind = "pair", strength = 0.55 },
  { x = 2, y = 700, kind = "dark", strength = 0.7 },
  { x = 3899, y = 1900, kind = "dark", strength = 0.7 },
  { x = 3000, y = 600, kind = "cluster", strength = 0.5 },
  { x = 1002, y = 500, kind = "hot", strength = 900 },
  { x = 3300, y = 301, kind = "hot", strength = 450 },
]
)";

class CompensationRunTest : public ::testing::Test {
protected:
    explicit CompensationRunTest(const std::string& scenario = DEFECTS) : rig(scenario)
    {
        rig.dir().copyExample("STD.DAT");
        ViewFactory::setMaker([this] {
            windows.push_back(std::make_shared<ViewRecording>());
            return std::make_unique<RecordingProgressView>(windows.back());
        });
    }
    ~CompensationRunTest() override { ViewFactory::setMaker({}); }

    ResultCode run(int32_t mode, const AdjustmentParams& params = tool::StationSettings::defaults())
    {
        return startAdjustment(&params, mode, 1);
    }

    const ViewRecording& lastWindow() const { return *windows.back(); }

    // The camera's flash as the state file holds it.
    ovxsim::CameraMemory flash() const
    {
        std::string error;
        std::optional<ovxsim::CameraMemory> memory = ovxsim::StateFile::read(rig.dir().file("state.bin"), error);
        if (!memory)
            ADD_FAILURE() << error;
        return memory.value_or(ovxsim::CameraMemory());
    }

    // The entries of the table in area 3, and a check that area 5 holds the
    // same table at address 5144.
    std::set<TableEntry> flashedTable() const
    {
        ovxsim::CameraMemory memory = flash();
        const std::vector<uint8_t>& area3 = memory.area(3);
        DefectTableCodec::Header header = DefectTableCodec::decodeHeader(area3.data());
        uint32_t extent = DefectTableCodec::extentBytes(header);
        EXPECT_TRUE(std::equal(area3.begin(), area3.begin() + extent, memory.area(5).begin() + 5144))
            << "area 5 differs";
        std::set<TableEntry> entries;
        uint16_t row = 0;
        for (uint32_t section = 0; section < DefectTableCodec::SECTION_COUNT; ++section) {
            std::span<const uint8_t> words(area3.data() + DefectTableCodec::sectionStart(header, section),
                                           static_cast<std::size_t>(2u * header.words[section]));
            DefectTableCodec::decodeSection(section, words, row, [&](const DefectTableCodec::Entry& entry) {
                EXPECT_EQ(entry.section, DefectTableCodec::sectionOfRow(entry.row));
                entries.insert({entry.row, entry.column, entry.flags});
                return true;
            });
        }
        return entries;
    }

    test::FakeClock clock;
    test::SimDriverRig rig;
    std::vector<std::shared_ptr<ViewRecording>> windows;
};

const std::string COMPENSATION_1_LOG = "\r\n Pixel defective compensation 1\r\n"
                                       "*Pixcel Defect Data\r\n"
                                       "[0] (1000,500) = 800[LSB] Area=2000[LSB] ( 40.0[%])\r\n"
                                       "[1] (3000,600) = 1000[LSB] Area=1999[LSB] ( 50.0[%])\r\n"
                                       "[2] (3001,600) = 940[LSB] Area=1880[LSB] ( 50.0[%])\r\n"
                                       "[3] (3002,600) = 1000[LSB] Area=1999[LSB] ( 50.0[%])\r\n"
                                       "[4] (3000,601) = 970[LSB] Area=1940[LSB] ( 50.0[%])\r\n"
                                       "[5] (3001,601) = 1010[LSB] Area=2020[LSB] ( 50.0[%])\r\n"
                                       "[6] (3002,601) = 970[LSB] Area=1940[LSB] ( 50.0[%])\r\n"
                                       "[7] (3000,602) = 1000[LSB] Area=1999[LSB] ( 50.0[%])\r\n"
                                       "[8] (3001,602) = 940[LSB] Area=1880[LSB] ( 50.0[%])\r\n"
                                       "[9] (3002,602) = 1000[LSB] Area=1999[LSB] ( 50.0[%])\r\n"
                                       "[10] (2,700) = 600[LSB] Area=2000[LSB] ( 30.0[%])\r\n"
                                       "[11] (1500,1001) = 873[LSB] Area=1940[LSB] ( 45.0[%])\r\n"
                                       "[12] (1502,1001) = 873[LSB] Area=1940[LSB] ( 45.0[%])\r\n"
                                       "[13] (2500,1800) = 3000[LSB] Area=2000[LSB] ( 150.0[%])\r\n"
                                       "[14] (3899,1900) = 564[LSB] Area=1880[LSB] ( 30.0[%])\r\n"
                                       " Check Release \r\n";

const std::string COMPENSATION_1_TOTALS = "\r\n Pixel defective total = 15[count]\r\n"
                                          "[CH0] 1Feild= 8 [count] 2Feild= 5 [count]\r\n"
                                          "[CH1] 1Feild= 2 [count] 2Feild= 0 [count]\r\n"
                                          "\r\n*Check Pixel defective total = 0\r\n\r\n";

// The table compensation 1 writes: the left member of a pair gets the right
// flag (2), the right member the left flag (1); the edge columns 2 and 3899
// get the flag of their side; the cluster's middle column has no neighbour
// listed in its row.
const std::set<TableEntry> COMPENSATION_1_TABLE = {
    {500, 1000, 0}, {600, 3000, 2},  {600, 3001, 0},  {600, 3002, 1},  {601, 3000, 2},
    {601, 3001, 0}, {601, 3002, 1},  {602, 3000, 2},  {602, 3001, 0},  {602, 3002, 1},
    {700, 2, 1},    {1001, 1500, 2}, {1001, 1502, 1}, {1800, 2500, 0}, {1900, 3899, 2},
};

// After compensation 2: the union, with the flags assigned anew; the hot
// pixel two columns right of the dark one makes a pair of them.
std::set<TableEntry> unionTable()
{
    std::set<TableEntry> table = COMPENSATION_1_TABLE;
    table.erase({500, 1000, 0});
    table.insert({{500, 1000, 2}, {500, 1002, 1}, {301, 3300, 0}});
    return table;
}

const std::string COMPENSATION_2_LOG = "\r\n Pixel defective compensation 2\r\n"
                                       " Before Defect Count = 15\r\n"
                                       "[15] (3300,301) = 458[LSB]\r\n"
                                       "[16] (1002,500) = 908[LSB]\r\n"
                                       " Check Release \r\n"
                                       "\r\n Pixel defective total = 17[count]\r\n"
                                       "[CH0] 1Feild= 9 [count] 2Feild= 6 [count]\r\n"
                                       "[CH1] 1Feild= 2 [count] 2Feild= 0 [count]\r\n"
                                       "\r\n*Dark Check Pixel defective total = 0\r\n\r\n";

TEST_F(CompensationRunTest, Compensation1TablesExactlyTheInjectedDefects)
{
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(lastWindow().processLine(), "1.BLACK POINT  FINISHED WITH NO ERROR.");
    EXPECT_EQ(lastWindow().logText(), COMPENSATION_1_LOG + COMPENSATION_1_TOTALS);
    EXPECT_EQ(flashedTable(), COMPENSATION_1_TABLE);
    // Every logged defect waited 10 ms.
    std::vector<uint32_t> waits = clock.waits();
    EXPECT_GE(std::count(waits.begin(), waits.end(), 10u), 15);
}

// Compensation 2 reads the table compensation 1 flashed, adds the hot pixels
// of the dark exposures and writes the union; both release checks pass.
TEST_F(CompensationRunTest, Compensation2AddsToTheTableOfCompensation1)
{
    ASSERT_EQ(run(0), 1);
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(lastWindow().processLine(), "2.WHITE POINT  FINISHED WITH NO ERROR.");
    EXPECT_EQ(lastWindow().logText(), COMPENSATION_2_LOG);
    EXPECT_EQ(flashedTable(), unionTable());
}

// The same in two processes of the pixadj command, the camera's flash kept in
// the state file between them.
TEST_F(CompensationRunTest, TwoProcessesShareTheCamerasFlash)
{
    rig.dir().copyExample("station.toml");
    rig.setEnvironment("PIXADJ_TIME_SCALE", "0");
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        std::string output = rig.dir().file(std::string("run-") + mode + ".txt");
        std::string command = std::string("'") + PIXADJ_BUILD_DIR + "/pixadj' run --settings station.toml --mode " +
                              mode + " --lang en --ui console --driver sim >'" + output + "' 2>&1 </dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    EXPECT_EQ(flashedTable(), unionTable());
}

struct CombinedCase {
    const char* name;
    uint8_t adjustKind;
    uint8_t whiteExposureCount;
    ResultCode result;
    std::string steps; // what the steps logged after compensation 1's detection
};

// Compensation 2 takes lit exposures, far above the dark-level limit; without
// dark exposures it rewrites the table and checks it on a lit one;
// compensation 1 takes dark exposures, below the Gr window.
const CombinedCase COMBINED_CASES[] = {
    {"adjustKind 0", 0, 2, 18001,
     "\r\n Pixel defective compensation 2\r\n Before Defect Count = 15\r\n"
     "Gr level = 2000[LSB]( 1500 < G < 2500)\r\n\r\n"},
    {"adjustKind 0, no dark exposure", 0, 0, 1,
     "\r\n Pixel defective compensation 2\r\n Before Defect Count = 15\r\n Check Release \r\n"
     "\r\n Pixel defective total = 15[count]\r\n[CH0] 1Feild= 8 [count] 2Feild= 5 [count]\r\n"
     "[CH1] 1Feild= 2 [count] 2Feild= 0 [count]\r\n\r\n*Dark Check Pixel defective total = 0\r\n\r\n"},
    {"adjustKind 1", 1, 2, 17001, "\r\n Pixel defective compensation 1\r\nGr level = 8[LSB]( 1500 < G < 2500)\r\n\r\n"},
};

using CompensationBothSteps = test::WithCase<CompensationRunTest, CombinedCase>;

// Mode 2 with both step bits: compensation 1 and, when it succeeds,
// compensation 2, both with the shutter and the release check that the
// record's adjustKind selects.
TEST_P(CompensationBothSteps, BothStepsWithTheRecordsAdjustKind)
{
    const CombinedCase& c = GetParam();
    AdjustmentParams params = tool::StationSettings::defaults();
    params.stepMask = 0x18;
    params.adjustKind = c.adjustKind;
    params.whiteExposureCount = c.whiteExposureCount;
    EXPECT_EQ(run(2, params), c.result);
    const std::string& log = lastWindow().logText();
    EXPECT_NE(log.find(c.steps), std::string::npos) << log;
    EXPECT_EQ(log.find("compensation 2") != std::string::npos, c.adjustKind == 0);
}

INSTANTIATE_TEST_SUITE_P(AdjustKinds, CompensationBothSteps, ::testing::ValuesIn(COMBINED_CASES), test::CaseName());

// Two pixels that detection leaves alone and only the release checks see: a
// slightly dark one (80 % of its block on lit exposures, within the 25 % of
// detection, beyond the 12.5 % of the check) and a slightly hot one (188 LSB on
// dark exposures, under the adjustment level 200, above the check level 150).
const char* const CHECK_ONLY_DEFECTS = R"(
[sensor]
noise = 0
shading = 0
defects = [
  { x = 1200, y = 1600, kind = "dark", strength = 0.2 },
  { x = 800, y = 2200, kind = "hot", strength = 180 },
]
)";

// The check on a lit exposure (black shutter) finds the dark pixel; the check
// on a dark exposure (white shutter) the hot one. The level in the line shows
// which shutter the check exposure was taken with.
const std::string BLACK_CHECK = " Check Release \r\n\r\n*Check Pixcel Defect Data\r\n"
                                "[0] (1200,1600) = 1600[LSB] Area=2000[LSB] ( 80.0[%])\r\n";
const std::string WHITE_CHECK = " Check Release \r\n*Check Pixcel Defect Dark Data\r\n[0] (800,2200) = 188[LSB]\r\n";

struct CheckCase {
    const char* name;
    int32_t mode;
    uint16_t stepMask;  // mode 2
    uint8_t adjustKind; // mode 2
    uint8_t exposures;  // of the compensation that runs
    uint8_t blackCheckEnable;
    uint8_t whiteCheckEnable;
    ResultCode result;
    std::string check; // what the release check logged; empty: no check ran
};

const CheckCase CHECK_CASES[] = {
    {"compensation 1, check switch 0", 0, 0, 0, 2, 0, 1, 1, ""},
    {"compensation 1, check switch 1", 0, 0, 0, 2, 1, 0, 17006, BLACK_CHECK},
    {"compensation 1, check switch 2", 0, 0, 0, 2, 2, 1, 1, ""},
    {"compensation 2, check switch 0", 1, 0, 0, 2, 1, 0, 1, ""},
    {"compensation 2, check switch 1", 1, 0, 0, 2, 0, 1, 17006, WHITE_CHECK},
    {"compensation 2, check switch 2", 1, 0, 0, 2, 1, 2, 1, ""},
    // Mode 2: the record's adjustKind picks the shutter and the check, 0 those
    // of compensation 1, any other value those of compensation 2, whichever
    // compensation runs. Without exposures the check exposure is the only one.
    {"adjustKind 0 in compensation 2", 2, 0x10, 0, 0, 0, 1, 17006, BLACK_CHECK},
    {"adjustKind 1 in compensation 1", 2, 0x08, 1, 0, 1, 0, 17006, WHITE_CHECK},
    {"adjustKind 2 in compensation 1", 2, 0x08, 2, 0, 1, 0, 17006, WHITE_CHECK},
    {"adjustKind 2 in compensation 2", 2, 0x10, 2, 2, 0, 1, 17006, WHITE_CHECK},
};

class CompensationCheckTest : public CompensationRunTest {
protected:
    CompensationCheckTest() : CompensationRunTest(CHECK_ONLY_DEFECTS) {}
};

using CompensationCheck = test::WithCase<CompensationCheckTest, CheckCase>;

// Each compensation runs its release check only when its own switch is 1;
// the check's variant and the shutter of every exposure follow adjustKind.
TEST_P(CompensationCheck, TheSwitchDecidesWhetherAndAdjustKindWhichCheckRuns)
{
    const CheckCase& c = GetParam();
    AdjustmentParams params = tool::StationSettings::defaults();
    params.stepMask = c.stepMask;
    params.adjustKind = c.adjustKind;
    params.blackExposureCount = c.exposures;
    params.whiteExposureCount = c.exposures;
    params.blackCheckEnable = c.blackCheckEnable;
    params.whiteCheckEnable = c.whiteCheckEnable;
    params.whiteCheckLevel = 150;
    EXPECT_EQ(run(c.mode, params), c.result);
    const std::string& log = lastWindow().logText();
    if (c.check.empty()) {
        EXPECT_EQ(log.find(" Check Release "), std::string::npos) << log;
    } else {
        EXPECT_NE(log.find(c.check + "\r\n Pixel defective total = 0[count]"), std::string::npos) << log;
        EXPECT_NE(log.find("Check Pixel defective total = 1\r\n"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, CompensationCheck, ::testing::ValuesIn(CHECK_CASES), test::CaseName());

struct FaultCase {
    const char* name;
    int32_t mode;
    const char* fault; // the scenario's [[faults]] entry
    ResultCode result;
    std::string totals; // empty: no totals block
    const char* grLine;
};

const std::string COMPENSATION_2_ALONE_TOTALS = "\r\n Pixel defective total = 2[count]\r\n"
                                                "[CH0] 1Feild= 1 [count] 2Feild= 1 [count]\r\n"
                                                "[CH1] 1Feild= 0 [count] 2Feild= 0 [count]\r\n"
                                                "\r\n*Dark Check Pixel defective total = 0\r\n\r\n";

const FaultCase FAULT_CASES[] = {
    {"the empty table's area 5 write", 0, "operation = 0xFD31\nuse = 1\nstatus = 5", 142, "", nullptr},
    {"the table's area 5 write", 0, "operation = 0xFD31\nuse = 2\nstatus = 5", 142, COMPENSATION_1_TOTALS, nullptr},
    {"the table's area 3 write", 0, "operation = 0xFD19\nuse = 2\nstatus = 5", 134, COMPENSATION_1_TOTALS, nullptr},
    {"CCD power on", 0, "operation = 0xFC41\nuse = 2\nresponse = 0x2002", 149, COMPENSATION_1_TOTALS, nullptr},
    {"the flash update", 0, "operation = 0xFC32\nuse = 2\nresponse = 0x2002", 145, COMPENSATION_1_TOTALS, nullptr},
    {"CCD power off", 0, "operation = 0xFC42\nuse = 2\nstatus = 5", 150, COMPENSATION_1_TOTALS, nullptr},
    {"the settings of the first exposure", 0, "operation = 0xFC61\nuse = 1\nstatus = 5", 169, "", nullptr},
    {"the release of the first exposure", 0, "operation = 0x90C0\nuse = 1\nstatus = 5", 170, "", nullptr},
    {"the release of the check exposure", 0, "operation = 0x90C0\nuse = 3\nstatus = 5", 170, COMPENSATION_1_TOTALS,
     nullptr},
    {"the transfer of the second exposure", 0, "operation = 0x1009\nuse = 2\nstatus = 5", 170, "", nullptr},
    {"compensation 2: reading the camera's table", 1, "operation = 0xFE19\nuse = 1\nstatus = 5", 135, "", nullptr},
    {"compensation 2: the table's area 5 write", 1, "operation = 0xFD31\nuse = 1\nstatus = 5", 142,
     COMPENSATION_2_ALONE_TOTALS, nullptr},
    {"compensation 2: the release of the check exposure", 1, "operation = 0x90C0\nuse = 3\nstatus = 5", 170,
     COMPENSATION_2_ALONE_TOTALS, nullptr},
};

using CompensationFault = test::WithCase<CompensationRunTest, FaultCase>;

// A failing camera step ends the run with its code; the totals block is
// written once the table was about to be written, the "Gr level" line only for
// an exposure level out of bounds; the link is closed in every case.
TEST_P(CompensationFault, FailingStepsGiveTheirCodes)
{
    const FaultCase& c = GetParam();
    rig.writeScenario(std::string(DEFECTS) + "\n[[faults]]\n" + c.fault + "\n");
    std::size_t traced = rig.trace().size();
    EXPECT_EQ(run(c.mode), c.result);
    const std::string& log = lastWindow().logText();
    if (c.totals.empty()) {
        EXPECT_EQ(log.find(" Pixel defective total"), std::string::npos) << log;
    } else {
        EXPECT_NE(log.find(c.totals), std::string::npos) << log;
    }
    std::vector<test::TraceLine> lines = rig.traceAfter(traced);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().command, 7) << lines.back().text;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const test::TraceLine& line) {
        return line.command == 5 && line.operation() == 0xFC02;
    }));
}

INSTANTIATE_TEST_SUITE_P(CameraSteps, CompensationFault, ::testing::ValuesIn(FAULT_CASES), test::CaseName());

struct LevelCase {
    const char* name;
    int32_t mode;
    uint16_t grLevelMin;
    uint16_t darkLevelLimit;
    ResultCode result;
    std::string log;
};

const LevelCase LEVEL_CASES[] = {
    {"lit level below the Gr window", 0, 2100, 20, 17001,
     "\r\n Pixel defective compensation 1\r\nGr level = 2000[LSB]( 2100 < G < 2500)\r\n\r\n"},
    {"dark level above its limit", 1, 1500, 7, 18001,
     "\r\n Pixel defective compensation 2\r\n Before Defect Count = 0\r\n"
     "Gr level = 8[LSB]( 1500 < G < 2500)\r\n\r\n"},
};

using CompensationLevel = test::WithCase<CompensationRunTest, LevelCase>;

// An exposure level out of bounds: the step appends the "Gr level" line with
// the measured level and the window's bounds, lower bound first.
TEST_P(CompensationLevel, LevelOutOfBoundsIsExplained)
{
    const LevelCase& c = GetParam();
    AdjustmentParams params = tool::StationSettings::defaults();
    params.grLevelMin = c.grLevelMin;
    params.darkLevelLimit = c.darkLevelLimit;
    EXPECT_EQ(run(c.mode, params), c.result);
    EXPECT_TRUE(lastWindow().logText().starts_with(c.log)) << lastWindow().logText();
}

INSTANTIATE_TEST_SUITE_P(Levels, CompensationLevel, ::testing::ValuesIn(LEVEL_CASES), test::CaseName());

// ---- the camera's table read back, and tables too large to write ----------

// A camera whose flash holds the given table (area 3 and its copy in area 5);
// the defects of DEFECTS unless another scenario is given.
class CompensationTableTest : public CompensationRunTest {
protected:
    explicit CompensationTableTest(const std::string& scenario = DEFECTS) : CompensationRunTest(scenario) {}

    void flashTable(const std::vector<uint8_t>& table) const
    {
        ovxsim::CameraMemory memory;
        std::string error;
        ASSERT_TRUE(memory.write(3, 0, static_cast<uint32_t>(table.size()), table.data()));
        ASSERT_TRUE(memory.write(5, 5144, static_cast<uint32_t>(table.size()), table.data()));
        ASSERT_TRUE(ovxsim::StateFile::write(rig.dir().file("state.bin"), memory, error)) << error;
    }

    // The operations of the run's transactions, in order.
    std::vector<uint32_t> operations() const
    {
        std::vector<uint32_t> sent;
        for (const test::TraceLine& line : rig.transactions())
            sent.push_back(line.operation());
        return sent;
    }
};

// Section 0: a row marker for line 42 (row -2, outside the frame), then line
// 48 (row 10) with columns 100 and 102; the other sections empty.
const char* const STRAY_MARKER_TABLE = "00 00 00 05 00 08 00 01 00 0C 00 01 00 10 00 01 30 30 00 00 00 00 00 00 "
                                       "80 2A 80 30 20 7E 40 80 E0 00 00 00 00 00 00 00 "
                                       "E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00";
// The same with the columns on the row outside the frame.
const char* const STRAY_ROW_TABLE = "00 00 00 04 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
                                    "80 2A 20 7E 40 80 E0 00 E0 00 00 00 00 00 00 00 "
                                    "E0 00 00 00 00 00 00 00 E0 00";

using CompensationReadBack = CompensationTableTest;

// A row marker that points outside the frame sets the row and nothing else:
// the two entries after the good marker are read, the hot pixels added, and
// the table written back without the stray marker.
TEST_F(CompensationReadBack, AStrayRowMarkerOnlySetsTheRow)
{
    flashTable(test::bytesOf(STRAY_MARKER_TABLE));
    EXPECT_EQ(run(1), 1);
    const std::string& log = lastWindow().logText();
    EXPECT_NE(log.find(" Before Defect Count = 2\r\n[2] (3300,301) = 458[LSB]\r\n[3] (1002,500) = 908[LSB]\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(flashedTable(), (std::set<TableEntry>{{10, 100, 2}, {10, 102, 1}, {301, 3300, 0}, {500, 1002, 0}}));
}

// Entries on a row outside the frame: the table is refused with 135, the log
// saying where, and the camera keeps its table.
TEST_F(CompensationReadBack, EntriesOnARowOutsideTheFrameRefuseTheTable)
{
    const std::vector<uint8_t> table = test::bytesOf(STRAY_ROW_TABLE);
    flashTable(table);
    EXPECT_EQ(run(1), 135);
    EXPECT_TRUE(lastWindow().logText().ends_with(
        "\r\n Pixel defective compensation 2\r\n"
        " Camera defect table refused: section 0 word 1 (207E at address 26) is column 100 of row 65534, outside "
        "the frame\r\n"
        "\r\n*** Error Code = [135] USB Comm. Defect Pixel Read command Error ***\r\n"))
        << lastWindow().logText();
    const ovxsim::CameraMemory memory = flash();
    const std::vector<uint8_t>& area3 = memory.area(3);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), area3.begin()));
}

// Compensation 1: 3000 dark 3 x 3 clusters, 27000 defects within a
// detectMaxCount of 30000, whose table would take more than the 55384 bytes of
// the table buffer.
const char* const MANY_CLUSTERS = R"(
[sensor]
noise = 0
shading = 0
random = [ { kind = "cluster", count = 3000 } ]
)";

// Compensation 2: 2500 hot pixels on a camera whose table already lists 23400
// entries, nine in each of rows 1 to 2600, at columns that no pair or run can
// form with.
const char* const MANY_HOT_PIXELS = R"(
[sensor]
noise = 0
shading = 0
random = [ { kind = "hot", count = 2500 } ]
)";

std::vector<uint8_t> fullRowsTable()
{
    std::array<std::vector<DefectEntry>, DefectTableCodec::SECTION_COUNT> lists;
    auto addRow = [&](uint32_t row) {
        for (uint32_t j = 0; j < 9; ++j) {
            const uint32_t column = 100 + 400 * j + 4 * (row % 4);
            lists[DefectTableCodec::sectionOfRow(row)].push_back(
                DefectEntry{row * PIXELS_PER_LINE + column, 0, 0, 0, {0, 0, 0}});
        }
    };
    // CH0 is read out from the top, CH1 from the bottom.
    for (uint32_t row = 1; row < DefectTableCodec::CH1_FIRST_ROW; ++row)
        addRow(row);
    for (uint32_t row = 2600; row >= DefectTableCodec::CH1_FIRST_ROW; --row)
        addRow(row);
    const DefectTableCodec::SectionLists sections = {lists[0], lists[1], lists[2], lists[3]};
    std::vector<uint8_t> table(DefectTableCodec::tableBytes(sections));
    DefectTableCodec::encodeTable(sections, table.data());
    return table;
}

struct OversizedCase {
    const char* name;
    int32_t mode;
    const char* scenario;
    bool tableInCamera; // the camera's flash holds fullRowsTable() before the run
    ResultCode result;
    const char* end;                   // how the log ends: that line's end and the error
    std::vector<uint32_t> tableWrites; // the table writes the run made (area 5, area 3)
};

const OversizedCase OVERSIZED_CASES[] = {
    {"compensation 1",
     0,
     MANY_CLUSTERS,
     false,
     17002,
     "[%])\r\n\r\n*** Error Code = [17002] Defect Count Over Error ***\r\n",
     {0xFD31, 0xFD19}},
    {"compensation 2",
     1,
     MANY_HOT_PIXELS,
     true,
     18002,
     "[LSB]\r\n\r\n*** Error Code = [18002] Defect Dark Count Over Error ***\r\n",
     {}},
};

using CompensationOversized = test::WithCase<CompensationTableTest, OversizedCase>;

// The table is refused before the run marks it written: the run's count-over
// code, no totals block, and nothing written into the camera but compensation
// 1's empty table of the start.
TEST_P(CompensationOversized, ATableTooLargeForItsBufferIsRefusedBeforeItCountsAsWritten)
{
    const OversizedCase& c = GetParam();
    rig.writeScenario(c.scenario);
    std::vector<uint8_t> before;
    if (c.tableInCamera) {
        before = fullRowsTable();
        ASSERT_LE(before.size(), 55384u);
        flashTable(before);
    }
    AdjustmentParams params = tool::StationSettings::defaults();
    params.detectMaxCount = 30000;
    params.blackExposureCount = 1;
    params.whiteExposureCount = 1;
    EXPECT_EQ(run(c.mode, params), c.result);

    const std::string& log = lastWindow().logText();
    // Detection took every defect (detectMaxCount did not end it).
    const std::size_t lastLine = log.rfind("\r\n[");
    ASSERT_NE(lastLine, std::string::npos) << log;
    EXPECT_LT(std::strtoul(log.c_str() + lastLine + 3, nullptr, 10), params.detectMaxCount);
    EXPECT_EQ(log.find(" Pixel defective total"), std::string::npos) << "no totals";
    EXPECT_TRUE(log.ends_with(c.end)) << log.substr(log.size() - std::min<std::size_t>(log.size(), 300));

    std::vector<uint32_t> writes;
    for (uint32_t operation : operations()) {
        if (operation == 0xFD31 || operation == 0xFD19)
            writes.push_back(operation);
    }
    EXPECT_EQ(writes, c.tableWrites);
    const ovxsim::CameraMemory memory = flash();
    const std::vector<uint8_t>& area3 = memory.area(3);
    if (c.tableInCamera)
        EXPECT_TRUE(std::equal(before.begin(), before.end(), area3.begin())) << "the camera keeps its table";
    else
        EXPECT_TRUE(flashedTable().empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, CompensationOversized, ::testing::ValuesIn(OVERSIZED_CASES), test::CaseName());

} // namespace
} // namespace pixadj
