#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KernelPaths.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectDetection.h"
#include "defect/PositionSet.h"
#include "reference/ReferenceDetection.h"
#include "support/DetectionFrames.h"
#include "support/FakeClock.h"
#include "support/FrameHost.h"
#include "support/LinkedCamera.h"
#include "support/LogWindow.h"
#include "support/ModuleState.h"
#include "support/SameBlockAverages.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

using test::moduleState;

using test::FixedPixel;
using test::flatFrame;
using test::FrameRecipe;

constexpr uint32_t UNREPORTED = 0xC0C0C0C0;

struct BlackOutcome {
    ResultCode result = 0;
    uint32_t count = UNREPORTED;
    std::vector<DefectEntry> list;
    std::string log;
    uint16_t grLevel = 0;
    double averages[4][10][10] = {};
    uint32_t captures = 0;
    uint32_t progressSteps = 0;
};

BlackOutcome detect(const std::vector<FrameRecipe>& frames, const AreaGrid& grid,
                    const DefectDetection::BlackSettings& settings, const std::map<uint32_t, ResultCode>& failures = {})
{
    test::FrameHost host([&](uint32_t exposure, uint16_t* samples) { test::paintFrame(frames.at(exposure), samples); });
    host.failures = failures;
    BlackOutcome out;
    out.list.assign(settings.detectMaxCount + 83, DefectEntry{});
    std::vector<uint64_t> repeatBits(PositionSet::WORDS);
    PositionSet recorded(repeatBits);
    DefectDetection detection(host, host.samples.data(), grid);
    out.result = detection.detectBlack(settings, out.list.data(), static_cast<uint32_t>(out.list.size()), recorded,
                                       out.count, out.averages, out.grLevel);
    out.log = host.log;
    out.captures = host.captures;
    out.progressSteps = host.progressSteps;
    return out;
}

DefectDetection::BlackSettings blackSettings(uint8_t exposures, double threshold = 25.0, uint32_t maxCount = 2000,
                                             uint16_t grMin = 0, uint16_t grMax = 4095)
{
    DefectDetection::BlackSettings settings;
    settings.exposureCount = exposures;
    settings.grLevelMin = grMin;
    settings.grLevelMax = grMax;
    settings.thresholdPercent = threshold;
    settings.detectMaxCount = maxCount;
    return settings;
}

AreaGrid smallGrid(std::vector<uint16_t> widths)
{
    AreaGrid grid;
    grid.xStart = 10;
    grid.yStart = 10;
    grid.yEnd = 29;
    grid.xDivision = static_cast<uint32_t>(widths.size());
    uint32_t width = 0;
    for (std::size_t j = 0; j < widths.size(); ++j) {
        grid.xSize[j] = widths[j];
        width += widths[j];
    }
    grid.xEnd = grid.xStart + width - 1;
    grid.yDivision = 1;
    grid.ySize[0] = 20;
    return grid;
}

// The pixels of the small grid's area at value, with one pixel changed.
std::vector<FixedPixel> smallArea(uint16_t value, FixedPixel odd)
{
    std::vector<FixedPixel> pixels;
    for (uint32_t y = 10; y < 30; ++y) {
        for (uint32_t x = 10; x < 30; ++x)
            pixels.push_back({x, y, value});
    }
    pixels.push_back(odd);
    return pixels;
}

struct DetectionCase {
    const char* name;
    AreaGrid grid;
    std::vector<FrameRecipe> frames;
    DefectDetection::BlackSettings settings;
    ResultCode result;
    uint32_t count;
    std::string log;
};

const std::string HEADING = "*Pixcel Defect Data\r\n";

std::vector<DetectionCase> detectionCases()
{
    const AreaGrid standard = test::standardGrid();
    // 1125 Gr pixels of the centre window one below 1500 give the average
    // 1499.95, which rounds up to 1500; 1126 give 1499.94996, which does not.
    auto centreGr = [](uint32_t lowered) {
        std::vector<FixedPixel> pixels;
        for (uint32_t k = 0; k < lowered; ++k)
            pixels.push_back({1802 + 2 * (k % 150), 1158 + 2 * (k / 150), 1499});
        return flatFrame(1500, pixels);
    };
    return {
        {"deviation of exactly 25 percent below passes",
         standard,
         {flatFrame(1024, {{100, 50, 768}})},
         blackSettings(1),
         1,
         0,
         ""},
        {"one LSB further below is a defect",
         standard,
         {flatFrame(1024, {{100, 50, 767}})},
         blackSettings(1),
         1,
         1,
         HEADING + "[0] (100,50) = 767[LSB] Area=1024[LSB] ( 74.9[%])\r\n"},
        {"deviation of exactly 25 percent above passes",
         standard,
         {flatFrame(1024, {{100, 50, 1280}})},
         blackSettings(1),
         1,
         0,
         ""},
        {"one LSB further above is a defect",
         standard,
         {flatFrame(1024, {{100, 50, 1281}})},
         blackSettings(1),
         1,
         1,
         HEADING + "[0] (100,50) = 1281[LSB] Area=1024[LSB] ( 125.1[%])\r\n"},
        {"Gr level at the lower bound passes",
         standard,
         {flatFrame(1500)},
         blackSettings(1, 25, 10, 1500, 2500),
         1,
         0,
         ""},
        {"Gr level at the upper bound passes",
         standard,
         {flatFrame(2500)},
         blackSettings(1, 25, 10, 1500, 2500),
         1,
         0,
         ""},
        {"Gr level one below the window",
         standard,
         {flatFrame(1499)},
         blackSettings(1, 25, 10, 1500, 2500),
         17001,
         UNREPORTED,
         ""},
        {"Gr level one above the window",
         standard,
         {flatFrame(2501)},
         blackSettings(1, 25, 10, 1500, 2500),
         17001,
         UNREPORTED,
         ""},
        {"Gr average 1499.95 rounds up into the window",
         standard,
         {centreGr(1125)},
         blackSettings(1, 25, 10, 1500, 2500),
         1,
         0,
         ""},
        {"Gr average just below 1499.95 stays outside",
         standard,
         {centreGr(1126)},
         blackSettings(1, 25, 10, 1500, 2500),
         17001,
         UNREPORTED,
         ""},
        {"Gr level of a later exposure out of the window",
         standard,
         {flatFrame(2000, {{100, 50, 100}}), flatFrame(2600)},
         blackSettings(2, 25, 10, 1500, 2500),
         17001,
         UNREPORTED,
         HEADING + "[0] (100,50) = 100[LSB] Area=2000[LSB] ( 5.0[%])\r\n"},
        {"a reference of 0 fails every sample but 0",
         smallGrid({20}),
         {flatFrame(1000, smallArea(0, {15, 12, 1}))},
         blackSettings(1),
         1,
         1,
         HEADING + "[0] (15,12) = 1[LSB] Area=0[LSB] ( inf[%])\r\n"},
        {"a block one column wide never uses the planes it lacks",
         smallGrid({1, 19}),
         {flatFrame(1000)},
         blackSettings(1),
         1,
         0,
         ""},
        {"repeats across exposures are logged once, the numbering runs on",
         standard,
         {flatFrame(1024, {{100, 50, 500}, {3000, 2000, 2000}}), flatFrame(1024, {{100, 50, 600}, {7, 1, 0}}),
          flatFrame(1024, {{7, 1, 0}, {3000, 2000, 2000}, {3899, 2614, 4095}})},
         blackSettings(3),
         1,
         4,
         HEADING + "[0] (100,50) = 500[LSB] Area=1024[LSB] ( 48.8[%])\r\n"
                   "[1] (3000,2000) = 2000[LSB] Area=1024[LSB] ( 195.3[%])\r\n"
                   "[2] (7,1) = 0[LSB] Area=1024[LSB] ( 0.0[%])\r\n"
                   "[3] (3899,2614) = 4095[LSB] Area=1024[LSB] ( 399.9[%])\r\n"},
        {"the defect beyond detectMaxCount is logged, then the count is over",
         standard,
         {flatFrame(1024, {{10, 5, 1}, {600, 5, 2}, {1200, 5, 3}, {1800, 5, 4}, {2400, 5, 5}})},
         blackSettings(1, 25, 3),
         17002,
         UNREPORTED,
         HEADING + "[0] (10,5) = 1[LSB] Area=1024[LSB] ( 0.1[%])\r\n"
                   "[1] (600,5) = 2[LSB] Area=1024[LSB] ( 0.2[%])\r\n"
                   "[2] (1200,5) = 3[LSB] Area=1024[LSB] ( 0.3[%])\r\n"
                   "[3] (1800,5) = 4[LSB] Area=1024[LSB] ( 0.4[%])\r\n"},
        {"no exposure: nothing taken, nothing found", standard, {}, blackSettings(0), 1, 0, ""},
    };
}

TEST(BlackPointDetection, CasesGiveTheirResultCountAndLog)
{
    test::WorkDir dir;
    for (const DetectionCase& c : detectionCases()) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        BlackOutcome out = detect(c.frames, c.grid, c.settings);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(out.log, c.log);
        // Every logged defect is paced by one wait of 10 ms, nothing else waits.
        EXPECT_EQ(clock.waits(), std::vector<uint32_t>(test::loggedPixels(c.log), 10));
    }
}

TEST(BlackPointDetection, EntriesKeepTheLevelAndReferenceOfTheirFirstExposure)
{
    test::FakeClock clock;
    std::vector<FrameRecipe> frames = {flatFrame(1024, {{100, 50, 500}}),
                                       flatFrame(2000, {{100, 50, 600}, {102, 51, 1}})};
    BlackOutcome out = detect(frames, test::standardGrid(), blackSettings(2));
    ASSERT_EQ(out.result, 1);
    ASSERT_EQ(out.count, 2u);
    EXPECT_EQ(out.list[0].position, 50u * PIXELS_PER_LINE + 100);
    EXPECT_EQ(out.list[0].level, 500);
    EXPECT_EQ(out.list[0].reference, 1024);
    EXPECT_EQ(out.list[1].position, 51u * PIXELS_PER_LINE + 102);
    EXPECT_EQ(out.list[1].reference, 2000);
    EXPECT_EQ(out.list[1].flags, 0);
    // The Gr level and the block averages are those of the latest exposure.
    EXPECT_EQ(out.grLevel, 2000);
    EXPECT_DOUBLE_EQ(out.averages[2][0][0], 20000 * 0.1);
}

TEST(BlackPointDetection, OverflowLeavesDetectMaxCountPlusOneEntries)
{
    test::FakeClock clock;
    std::vector<FixedPixel> pixels;
    for (uint32_t k = 0; k < 10; ++k)
        pixels.push_back({100 + 4 * k, 7, 0});
    BlackOutcome out = detect({flatFrame(1024, pixels)}, test::standardGrid(), blackSettings(1, 25, 3));
    EXPECT_EQ(out.result, 17002);
    EXPECT_EQ(out.list[3].position, 7u * PIXELS_PER_LINE + 112);
    EXPECT_EQ(out.list[4].position, 0u);
}

TEST(BlackPointDetection, CaptureFailureEndsTheDetectionAfterItsProgressStep)
{
    test::WorkDir dir;
    test::FakeClock clock;
    std::vector<FrameRecipe> frames = {flatFrame(1024, {{100, 50, 1}}), flatFrame(1024), flatFrame(1024)};
    BlackOutcome out = detect(frames, test::standardGrid(), blackSettings(3), {{1, 170}});
    EXPECT_EQ(out.result, 170);
    EXPECT_EQ(out.count, UNREPORTED);
    EXPECT_EQ(out.captures, 2u);
    EXPECT_EQ(out.progressSteps, 2u);
    EXPECT_EQ(out.list[0].position, 50u * PIXELS_PER_LINE + 100);
}

TEST(BlackPointDetection, DeletesDefectTxtEvenWithoutExposures)
{
    test::WorkDir dir;
    dir.write("Defect.txt", "old");
    dir.write("Defect2.txt", "kept");
    BlackOutcome out = detect({}, test::standardGrid(), blackSettings(0));
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.captures, 0u);
    EXPECT_EQ(out.progressSteps, 0u);
    EXPECT_FALSE(std::ifstream(dir.file("Defect.txt")).good());
    EXPECT_TRUE(std::ifstream(dir.file("Defect2.txt")).good());
}

// Random grids and frames with many defects: the fast detection gives the
// literal procedure's result, count, list, log, Gr level and block averages.
TEST(BlackPointDetection, MatchesTheLiteralProcedureOnRandomFrames)
{
    for (SampleKernels::Path path : test::kernelPaths()) {
        SCOPED_TRACE(test::kernelPathName(path));
        const test::UsingKernelPath using_(path);
        test::FakeClock clock;
        std::mt19937 random(20240611);
        const double thresholds[] = {25.0, 12.5, 10.0, 33.3, 5.0, 1.0, 0.0, -1.0};
        const uint32_t maxCounts[] = {0, 1, 3, 20, 200, 2000};
        const double factors[] = {0.0, 0.2, 0.74, 0.75, 0.76, 0.875, 1.125, 1.24, 1.25, 1.26, 2.0, 9.0};
        std::map<ResultCode, int> results;
        uint32_t defects = 0;
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(trial);
            AreaGrid grid = trial == 0 ? test::standardGrid() : test::randomGrid(random, 240, 160);
            DefectDetection::BlackSettings settings;
            settings.exposureCount = static_cast<uint8_t>(random() % 4);
            settings.thresholdPercent = thresholds[random() % std::size(thresholds)];
            settings.detectMaxCount = maxCounts[random() % std::size(maxCounts)];
            settings.grLevelMin = static_cast<uint16_t>(random() % 4 == 0 ? 1600 : 0);
            settings.grLevelMax = 4095;

            // Some defects persist over every exposure, others come and go.
            std::vector<FixedPixel> lasting;
            for (uint32_t k = random() % 30; k > 0; --k)
                lasting.push_back(test::randomPixelIn(random, grid, 0));
            std::vector<FrameRecipe> frames;
            for (uint32_t e = 0; e < settings.exposureCount; ++e) {
                FrameRecipe recipe;
                for (auto& row : recipe.levels) {
                    for (uint16_t& level : row)
                        level = static_cast<uint16_t>(800 + random() % 2200);
                }
                recipe.noise = random() % 3 == 0 ? 0 : random() % 60;
                recipe.noiseArea = grid;
                recipe.seed = random();
                auto defect = [&](FixedPixel pixel) {
                    double factor = factors[random() % std::size(factors)];
                    int value = static_cast<int>(recipe.levels[pixel.y & 1][pixel.x & 1] * factor) +
                                static_cast<int>(random() % 3) - 1;
                    pixel.value = static_cast<uint16_t>(std::clamp(value, 0, 4095));
                    return pixel;
                };
                for (const FixedPixel& pixel : lasting)
                    recipe.pixels.push_back(defect(pixel));
                for (uint32_t k = random() % 30; k > 0; --k)
                    recipe.pixels.push_back(defect(test::randomPixelIn(random, grid, 0)));
                frames.push_back(recipe);
            }

            BlackOutcome fast = detect(frames, grid, settings);
            reference::DetectionOutcome literal = reference::detectBlackPoints(
                [&](uint32_t exposure, uint16_t* samples) { test::paintFrame(frames.at(exposure), samples); }, grid,
                settings);

            ASSERT_EQ(fast.result, literal.result);
            ASSERT_EQ(fast.log, literal.log);
            ++results[literal.result];
            defects += static_cast<uint32_t>(literal.list.size());
            EXPECT_EQ(fast.count, literal.result == 1 ? literal.count : UNREPORTED);
            EXPECT_EQ(fast.grLevel, literal.grLevel);
            EXPECT_EQ(fast.progressSteps, literal.progressSteps);
            for (std::size_t k = 0; k < literal.list.size(); ++k) {
                EXPECT_EQ(fast.list[k].position, literal.list[k].position) << k;
                EXPECT_EQ(fast.list[k].level, literal.list[k].level) << k;
                EXPECT_EQ(fast.list[k].reference, literal.list[k].reference) << k;
                EXPECT_EQ(fast.list[k].flags, 0) << k;
            }
            EXPECT_EQ(fast.list[literal.list.size()].position, 0u);
            test::expectSameBlockAverages(fast.averages, literal.blockAverages, grid);
        }
        // The trials reach every outcome and find many defects.
        EXPECT_GT(results[1], 5);
        EXPECT_GT(results[17001], 1);
        EXPECT_GT(results[17002], 5);
        EXPECT_GT(defects, 500u);
    }
}

// The whole stage on the simulated camera, whose exact frames (no noise) hold
// pixels at fixed values: at and one LSB beyond both 25 % bounds of the Gr
// level 2000, and a dead one, each in a block of its own.
TEST(BlackPointDetection, FindsTheSimulatedCamerasFixedPixels)
{
    test::LinkedCamera camera(R"(
[sensor]
noise = 0
shading = 0
defects = [
  { x = 100, y = 50, kind = "fixed", strength = 1500 },
  { x = 700, y = 50, kind = "fixed", strength = 1499 },
  { x = 1300, y = 50, kind = "fixed", strength = 2500 },
  { x = 1900, y = 50, kind = "fixed", strength = 2501 },
  { x = 1200, y = 1600, kind = "fixed", strength = 0 },
]
)");
    camera.rig.dir().copyExample("STD.DAT");
    camera.rig.dir().write("Defect.txt", "old");
    test::FakeClock clock;
    AdjustmentState& state = moduleState();
    state.adjustKind = 0;
    state.blackShutter = 8000;
    state.blackExposureCount = 2;
    state.grLevelMin = 1500;
    state.grLevelMax = 2500;
    state.blackThresholdPercent = 25.0;
    state.detectMaxCount = 100;
    state.progressPercent = 0;
    state.pendingLogText.clear();

    test::LogWindow window;
    DefectAdjuster engine(moduleState(), window);
    ASSERT_EQ(engine.lastResult(), 1);
    uint32_t count = 0;
    EXPECT_EQ(engine.detectBlackPoints(engine.foundList().data(), count), 1);
    EXPECT_EQ(engine.lastResult(), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(window.log, "*Pixcel Defect Data\r\n"
                          "[0] (700,50) = 1499[LSB] Area=2000[LSB] ( 75.0[%])\r\n"
                          "[1] (1900,50) = 2501[LSB] Area=2000[LSB] ( 125.0[%])\r\n"
                          "[2] (1200,1600) = 0[LSB] Area=2000[LSB] ( 0.0[%])\r\n");
    EXPECT_EQ(engine.foundList()[2].position, 1600u * PIXELS_PER_LINE + 1200);
    EXPECT_EQ(engine.totals().grLevel, 2000);
    EXPECT_EQ(state.progressPercent, 20u);
    EXPECT_FALSE(std::ifstream(camera.rig.dir().file("Defect.txt")).good());
}

} // namespace
} // namespace pixadj
