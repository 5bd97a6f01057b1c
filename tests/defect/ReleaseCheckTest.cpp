#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "KernelPaths.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/DefectTableCodec.h"
#include "reference/ReferenceDetection.h"
#include "support/CaseName.h"
#include "support/DetectionFrames.h"
#include "support/FakeClock.h"
#include "support/FrameHost.h"
#include "support/LinkedCamera.h"
#include "support/LogWindow.h"
#include "support/ModuleState.h"
#include "support/SameBlockAverages.h"

namespace pixadj {
namespace {

using test::moduleState;

using test::FixedPixel;
using test::flatFrame;
using test::FrameRecipe;

constexpr uint32_t UNREPORTED = 0xC0C0C0C0;

struct CheckOutcome {
    ResultCode result = 0;
    uint32_t count = UNREPORTED;
    std::string log;
    double averages[4][10][10] = {};
    uint32_t captures = 0;
    uint32_t progressSteps = 0;
};

enum class Kind {
    Black,
    White
};

struct CheckSettings {
    Kind kind;
    double percent; // compensation 1
    uint16_t level; // compensation 2
    uint32_t maxCount;
};

CheckOutcome check(const FrameRecipe& frame, const AreaGrid& grid, const CheckSettings& settings,
                   ResultCode captureResult = 1)
{
    test::FrameHost host([&](uint32_t, uint16_t* samples) { test::paintFrame(frame, samples); });
    if (captureResult != 1)
        host.failures[0] = captureResult;
    CheckOutcome out;
    DefectDetection detection(host, host.samples.data(), grid);
    out.result = settings.kind == Kind::Black
                     ? detection.checkBlack(settings.percent, settings.maxCount, out.count, out.averages)
                     : detection.checkWhite(settings.level, settings.maxCount, out.count);
    out.log = host.log;
    out.captures = host.captures;
    out.progressSteps = host.progressSteps;
    return out;
}

const CheckSettings BLACK_CHECK = {Kind::Black, 12.5, 0, 2000};
const CheckSettings WHITE_CHECK = {Kind::White, 0.0, 200, 2000};
const std::string BLACK_HEADING = " Check Release \r\n\r\n*Check Pixcel Defect Data\r\n";
const std::string WHITE_HEADING = " Check Release \r\n*Check Pixcel Defect Dark Data\r\n";

struct CheckCase {
    const char* name;
    FrameRecipe frame;
    CheckSettings settings;
    ResultCode result;
    uint32_t count;
    uint32_t progressSteps;
    std::string log;
};

std::vector<CheckCase> checkCases()
{
    return {
        {"no failing pixel: only the check line", flatFrame(1024), BLACK_CHECK, 1, 0, 1, " Check Release \r\n"},
        {"deviation of exactly 12.5 percent passes", flatFrame(1024, {{100, 50, 1152}, {700, 50, 896}}), BLACK_CHECK, 1,
         0, 1, " Check Release \r\n"},
        {"one LSB beyond 12.5 percent fails, above and below", flatFrame(1024, {{100, 50, 1153}, {700, 50, 895}}),
         BLACK_CHECK, 1, 2, 1,
         BLACK_HEADING + "[0] (100,50) = 1153[LSB] Area=1024[LSB] ( 112.6[%])\r\n"
                         "[1] (700,50) = 895[LSB] Area=1024[LSB] ( 87.4[%])\r\n"},
        {"the Gr window does not apply to the check exposure", flatFrame(100), BLACK_CHECK, 1, 0, 1,
         " Check Release \r\n"},
        {"the third failing pixel beyond detectMaxCount 2",
         flatFrame(1024, {{10, 5, 1}, {600, 5, 2}, {1200, 5, 3}, {1800, 5, 4}}),
         {Kind::Black, 12.5, 0, 2},
         17002,
         UNREPORTED,
         0,
         BLACK_HEADING + "[0] (10,5) = 1[LSB] Area=1024[LSB] ( 0.1[%])\r\n"
                         "[1] (600,5) = 2[LSB] Area=1024[LSB] ( 0.2[%])\r\n"
                         "[2] (1200,5) = 3[LSB] Area=1024[LSB] ( 0.3[%])\r\n"},
        {"dark: the level itself passes", flatFrame(8, {{70, 60, 200}}), WHITE_CHECK, 1, 0, 1, " Check Release \r\n"},
        {"dark: one LSB above fails, heading without an empty line", flatFrame(8, {{70, 60, 201}}), WHITE_CHECK, 1, 1,
         1, WHITE_HEADING + "[0] (70,60) = 201[LSB]\r\n"},
        {"dark: the dark-level limit does not apply", flatFrame(150), WHITE_CHECK, 1, 0, 1, " Check Release \r\n"},
        {"dark: the third failing pixel beyond detectMaxCount 2",
         flatFrame(8, {{10, 5, 201}, {20, 5, 300}, {30, 5, 4095}, {40, 5, 999}}),
         {Kind::White, 0.0, 200, 2},
         18002,
         3,
         1,
         WHITE_HEADING + "[0] (10,5) = 201[LSB]\r\n[1] (20,5) = 300[LSB]\r\n[2] (30,5) = 4095[LSB]\r\n"},
    };
}

TEST(ReleaseCheck, CasesGiveTheirResultCountAndLog)
{
    for (const CheckCase& c : checkCases()) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        CheckOutcome out = check(c.frame, test::standardGrid(), c.settings);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(out.log, c.log);
        EXPECT_EQ(out.progressSteps, c.progressSteps);
        EXPECT_EQ(clock.waits(), std::vector<uint32_t>(test::loggedPixels(c.log), 10));
    }
}

// A failed capture is returned at once; compensation 2 has already advanced
// the progress, compensation 1 has not.
TEST(ReleaseCheck, CaptureFailureCountsNothing)
{
    struct Case {
        CheckSettings settings;
        uint32_t progressSteps;
    };
    for (const Case& c : {Case{BLACK_CHECK, 0}, Case{WHITE_CHECK, 1}}) {
        CheckOutcome out = check(flatFrame(1024), test::standardGrid(), c.settings, 170);
        EXPECT_EQ(out.result, 170);
        EXPECT_EQ(out.count, UNREPORTED);
        EXPECT_EQ(out.progressSteps, c.progressSteps);
        EXPECT_EQ(out.log, " Check Release \r\n");
    }
}

TEST(ReleaseCheck, MatchesTheLiteralProcedureOnRandomFrames)
{
    for (SampleKernels::Path path : test::kernelPaths()) {
        SCOPED_TRACE(test::kernelPathName(path));
        const test::UsingKernelPath using_(path);
        test::FakeClock clock;
        std::mt19937 random(4711);
        const double percents[] = {12.5, 25.0, 5.0, 0.0};
        const uint32_t maxCounts[] = {0, 2, 10, 2000};
        std::map<ResultCode, int> results;
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(trial);
            AreaGrid grid = trial < 2 ? test::standardGrid() : test::randomGrid(random, 240, 160);
            CheckSettings settings;
            settings.kind = trial % 2 == 0 ? Kind::Black : Kind::White;
            settings.percent = percents[random() % std::size(percents)];
            settings.level = static_cast<uint16_t>(random() % 2 ? 200 : 1100);
            settings.maxCount = maxCounts[random() % std::size(maxCounts)];
            FrameRecipe frame;
            for (auto& row : frame.levels) {
                for (uint16_t& level : row)
                    level = static_cast<uint16_t>(settings.kind == Kind::Black ? 800 + random() % 2000 : random() % 40);
            }
            frame.noise = random() % 40;
            frame.noiseArea = grid;
            frame.seed = random();
            for (uint32_t k = random() % 40; k > 0; --k)
                frame.pixels.push_back(test::randomPixelIn(random, grid, static_cast<uint16_t>(random() % 4096)));

            CheckOutcome fast = check(frame, grid, settings);
            auto paint = [&](uint32_t, uint16_t* samples) { test::paintFrame(frame, samples); };
            reference::DetectionOutcome literal =
                settings.kind == Kind::Black
                    ? reference::checkBlackRelease(paint, grid, settings.percent, settings.maxCount)
                    : reference::checkWhiteRelease(paint, grid, settings.level, settings.maxCount);
            ASSERT_EQ(fast.result, literal.result);
            ASSERT_EQ(fast.log, literal.log);
            ++results[literal.result];
            EXPECT_EQ(fast.count, literal.result == 17002 ? UNREPORTED : literal.count);
            EXPECT_EQ(fast.progressSteps, literal.progressSteps);
            if (settings.kind == Kind::Black)
                test::expectSameBlockAverages(fast.averages, literal.blockAverages, grid);
        }
        EXPECT_GT(results[1], 5);
        EXPECT_GT(results[17002], 2);
        EXPECT_GT(results[18002], 2);
    }
}

struct CameraCheckCase {
    const char* name;
    uint8_t adjustKind;
    bool listed; // the camera's table lists the fixed pixel
    ResultCode result;
    uint16_t checkCount;
    std::string log;
};

const std::vector<CameraCheckCase> CAMERA_CHECK_CASES = {
    {"compensation 1, a dead pixel", 0, false, 17006, 1,
     BLACK_HEADING + "[0] (1200,1600) = 0[LSB] Area=2000[LSB] ( 0.0[%])\r\n"},
    {"compensation 1, the dead pixel corrected", 0, true, 1, 0, " Check Release \r\n"},
    {"compensation 2, a hot pixel", 1, false, 17006, 1, WHITE_HEADING + "[0] (1200,1600) = 600[LSB]\r\n"},
    {"compensation 2, the hot pixel corrected", 1, true, 1, 0, " Check Release \r\n"},
    {"any other kind checks as compensation 2", 2, false, 17006, 1, WHITE_HEADING + "[0] (1200,1600) = 600[LSB]\r\n"},
};

class ReleaseCheckOnCamera : public ::testing::TestWithParam<CameraCheckCase> {};

// runReleaseCheck on the simulated camera, by adjustKind: a pixel that fails
// the check is counted and gives 17006, unless the camera's table lists it
// and the camera corrects it.
TEST_P(ReleaseCheckOnCamera, RunOnTheSimulatedCamera)
{
    const CameraCheckCase& c = GetParam();
    test::LinkedCamera camera(std::string(R"(
[sensor]
noise = 0
shading = 0
defects = [ { x = 1200, y = 1600, kind = "fixed", strength = )") +
                              (c.adjustKind == 0 ? "0" : "600") + " } ]\n");
    camera.rig.dir().copyExample("STD.DAT");
    std::vector<DefectEntry> listed;
    if (c.listed)
        listed.push_back(DefectEntry{1600 * PIXELS_PER_LINE + 1200, 0, 0, 0, {0, 0, 0}});
    DefectTableCodec::SectionLists lists = {std::span<const DefectEntry>(), std::span(listed),
                                            std::span<const DefectEntry>(), std::span<const DefectEntry>()};
    std::vector<uint8_t> table(DefectTableCodec::tableBytes(lists));
    DefectTableCodec::encodeTable(lists, table.data());
    camera.write(3, 0, table);

    test::FakeClock clock;
    AdjustmentState& state = moduleState();
    state.adjustKind = c.adjustKind;
    state.blackShutter = 8000;
    state.whiteShutter = 1000000;
    state.blackCheckPercent = 12.5;
    state.whiteCheckLevel = 200;
    state.detectMaxCount = 100;
    state.progressPercent = 0;
    state.pendingLogText.clear();

    test::LogWindow window;
    DefectAdjuster engine(moduleState(), window);
    ASSERT_EQ(engine.lastResult(), 1);
    EXPECT_EQ(engine.runReleaseCheck(), c.result);
    EXPECT_EQ(engine.totals().checkCount, c.checkCount);
    EXPECT_EQ(window.log, c.log);
    EXPECT_EQ(state.progressPercent, 10u);
}

INSTANTIATE_TEST_SUITE_P(Pixels, ReleaseCheckOnCamera, ::testing::ValuesIn(CAMERA_CHECK_CASES), test::CaseName());

// A check that ends with an error code leaves checkCount as it was.
TEST(ReleaseCheck, AFailedCheckLeavesCheckCount)
{
    test::LinkedCamera camera(R"(
[sensor]
noise = 0
defects = [ { x = 10, y = 5, kind = "fixed", strength = 0 }, { x = 600, y = 5, kind = "fixed", strength = 0 } ]
)");
    camera.rig.dir().copyExample("STD.DAT");
    test::FakeClock clock;
    AdjustmentState& state = moduleState();
    state.adjustKind = 0;
    state.blackShutter = 8000;
    state.blackCheckPercent = 12.5;
    state.detectMaxCount = 1;
    test::LogWindow window;
    DefectAdjuster engine(moduleState(), window);
    ASSERT_EQ(engine.lastResult(), 1);
    EXPECT_EQ(engine.runReleaseCheck(), 17002);
    EXPECT_EQ(engine.totals().checkCount, 0);
}

} // namespace
} // namespace pixadj
