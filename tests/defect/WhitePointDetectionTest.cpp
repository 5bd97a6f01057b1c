#include <gtest/gtest.h>

#include <cstring>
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
#include "support/WorkDir.h"

namespace pixadj {
namespace {

using test::moduleState;

using test::FixedPixel;
using test::FrameRecipe;

constexpr uint16_t UNTOUCHED_LEVEL = 0xBEEF;

struct WhiteOutcome {
    ResultCode result = 0;
    uint32_t count = 0;
    std::vector<DefectEntry> list;
    std::string log;
    uint16_t grLevel = UNTOUCHED_LEVEL;
    uint32_t captures = 0;
    uint32_t progressSteps = 0;
};

DefectEntry entryAt(uint32_t x, uint32_t y)
{
    return DefectEntry{y * PIXELS_PER_LINE + x, 0, 0, 0, {0, 0, 0}};
}

// Runs the detection with `readBack` already in the list; the list holds
// `capacity` entries (detectMaxCount + 83 unless given) and one guard entry
// behind them that must stay untouched.
WhiteOutcome detect(const std::vector<FrameRecipe>& frames, const AreaGrid& grid,
                    const DefectDetection::WhiteSettings& settings, const std::vector<DefectEntry>& readBack,
                    uint32_t capacity = 0, const std::map<uint32_t, ResultCode>& failures = {})
{
    if (capacity == 0)
        capacity = settings.detectMaxCount + 83;
    test::FrameHost host([&](uint32_t exposure, uint16_t* samples) { test::paintFrame(frames.at(exposure), samples); });
    host.failures = failures;
    WhiteOutcome out;
    const DefectEntry guard{0xDEADBEEF, 0xAAAA, 0x5555, 0x77, {1, 2, 3}};
    out.list.assign(capacity + 1, DefectEntry{});
    std::copy(readBack.begin(), readBack.end(), out.list.begin());
    out.list[capacity] = guard;
    out.count = static_cast<uint32_t>(readBack.size());
    std::vector<uint64_t> repeatBits(PositionSet::WORDS);
    PositionSet recorded(repeatBits);
    DefectDetection detection(host, host.samples.data(), grid);
    out.result = detection.detectWhite(settings, out.list.data(), capacity, recorded, out.count, out.grLevel);
    EXPECT_EQ(std::memcmp(&out.list[capacity], &guard, sizeof guard), 0) << "written past the list";
    out.list.pop_back();
    out.log = host.log;
    out.captures = host.captures;
    out.progressSteps = host.progressSteps;
    return out;
}

DefectDetection::WhiteSettings whiteSettings(uint8_t exposures, uint32_t maxCount = 2000, uint16_t darkLimit = 20,
                                             uint16_t level = 200)
{
    DefectDetection::WhiteSettings settings;
    settings.exposureCount = exposures;
    settings.darkLevelLimit = darkLimit;
    settings.adjustLevel = level;
    settings.detectMaxCount = maxCount;
    return settings;
}

FrameRecipe dark(uint16_t level, std::vector<FixedPixel> pixels = {})
{
    FrameRecipe recipe;
    recipe.levels[0][0] = recipe.levels[0][1] = recipe.levels[1][0] = recipe.levels[1][1] = level;
    recipe.pixels = std::move(pixels);
    return recipe;
}

const std::vector<DefectEntry> FIVE_READ_BACK = {entryAt(10, 100), entryAt(10, 102), entryAt(2000, 5),
                                                 entryAt(3899, 11), entryAt(2003, 7)};

struct WhiteCase {
    const char* name;
    std::vector<FrameRecipe> frames;
    std::vector<DefectEntry> readBack;
    DefectDetection::WhiteSettings settings;
    ResultCode result;
    uint32_t count;
    std::string log;
};

std::vector<WhiteCase> whiteCases()
{
    const std::string heading = "*Pixcel Defect Dark Data\r\n";
    return {
        {"empty table: index 0 under the heading; the level itself passes",
         {dark(8, {{50, 60, 200}, {70, 60, 201}})},
         {},
         whiteSettings(1),
         1,
         1,
         " Before Defect Count = 0\r\n" + heading + "[0] (70,60) = 201[LSB]\r\n"},
        {"five entries read back: index 5 on, no heading",
         {dark(8, {{70, 60, 201}, {80, 61, 4095}})},
         FIVE_READ_BACK,
         whiteSettings(1),
         1,
         7,
         " Before Defect Count = 5\r\n[5] (70,60) = 201[LSB]\r\n[6] (80,61) = 4095[LSB]\r\n"},
        {"a pixel the camera's table lists is not added again",
         {dark(8, {{2000, 5, 900}})},
         FIVE_READ_BACK,
         whiteSettings(1),
         1,
         5,
         " Before Defect Count = 5\r\n"},
        {"dark level at the limit passes",
         {dark(20)},
         {},
         whiteSettings(1, 2000, 20),
         1,
         0,
         " Before Defect Count = 0\r\n"},
        {"dark level one above the limit",
         {dark(21, {{70, 60, 201}})},
         FIVE_READ_BACK,
         whiteSettings(1, 2000, 20),
         18001,
         5,
         " Before Defect Count = 5\r\n"},
        {"no exposure: the read-back list alone",
         {},
         FIVE_READ_BACK,
         whiteSettings(0),
         1,
         5,
         " Before Defect Count = 5\r\n"},
        {"a defect of two exposures is listed once",
         {dark(8, {{70, 60, 300}}), dark(8, {{70, 60, 301}, {5, 9, 250}})},
         {},
         whiteSettings(2),
         1,
         2,
         " Before Defect Count = 0\r\n" + heading + "[0] (70,60) = 300[LSB]\r\n[1] (5,9) = 250[LSB]\r\n"},
        {"detectMaxCount below the read-back count: a listed pixel ends it",
         {dark(8, {{2000, 5, 900}, {70, 60, 201}})},
         FIVE_READ_BACK,
         whiteSettings(1, 3),
         18002,
         5,
         " Before Defect Count = 5\r\n"},
        {"detectMaxCount below the read-back count: a new pixel is logged first",
         {dark(8, {{70, 60, 201}})},
         FIVE_READ_BACK,
         whiteSettings(1, 3),
         18002,
         6,
         " Before Defect Count = 5\r\n[5] (70,60) = 201[LSB]\r\n"},
        {"detectMaxCount below the read-back count without hot pixels goes on",
         {dark(8)},
         FIVE_READ_BACK,
         whiteSettings(1, 3),
         1,
         5,
         " Before Defect Count = 5\r\n"},
        {"the pixel beyond detectMaxCount is logged, then the count is over",
         {dark(8, {{10, 5, 201}, {20, 5, 202}, {30, 5, 203}, {40, 5, 204}})},
         {},
         whiteSettings(1, 2),
         18002,
         3,
         " Before Defect Count = 0\r\n" + heading +
             "[0] (10,5) = 201[LSB]\r\n[1] (20,5) = 202[LSB]\r\n[2] (30,5) = 203[LSB]\r\n"},
        {"pixels outside the area are not looked at",
         {dark(8, {{1, 5, 4095}, {3900, 5, 4095}, {10, 0, 4095}, {10, 2615, 4095}})},
         {},
         whiteSettings(1),
         1,
         0,
         " Before Defect Count = 0\r\n"},
    };
}

TEST(WhitePointDetection, CasesGiveTheirResultCountAndLog)
{
    test::WorkDir dir;
    for (const WhiteCase& c : whiteCases()) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        WhiteOutcome out = detect(c.frames, test::standardGrid(), c.settings, c.readBack);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(out.log, c.log);
        EXPECT_EQ(clock.waits(), std::vector<uint32_t>(test::loggedPixels(c.log), 10));
    }
}

TEST(WhitePointDetection, NewEntriesFollowTheReadBackOnes)
{
    test::FakeClock clock;
    WhiteOutcome out = detect({dark(12, {{70, 60, 333}})}, test::standardGrid(), whiteSettings(1), FIVE_READ_BACK);
    ASSERT_EQ(out.result, 1);
    ASSERT_EQ(out.count, 6u);
    for (std::size_t k = 0; k < FIVE_READ_BACK.size(); ++k)
        EXPECT_EQ(out.list[k].position, FIVE_READ_BACK[k].position);
    EXPECT_EQ(out.list[5].position, 60u * PIXELS_PER_LINE + 70);
    EXPECT_EQ(out.list[5].level, 333);
    EXPECT_EQ(out.list[5].reference, 0);
    EXPECT_EQ(out.list[5].flags, 0);
    EXPECT_EQ(out.grLevel, 12);
}

TEST(WhitePointDetection, WithoutExposuresTheGrLevelIsNotTouched)
{
    test::WorkDir dir;
    dir.write("Defect2.txt", "old");
    WhiteOutcome out = detect({}, test::standardGrid(), whiteSettings(0), {});
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.grLevel, UNTOUCHED_LEVEL);
    EXPECT_EQ(out.captures, 0u);
    EXPECT_FALSE(std::ifstream(dir.file("Defect2.txt")).good());
}

TEST(WhitePointDetection, CaptureFailureEndsTheDetectionAfterItsProgressStep)
{
    test::FakeClock clock;
    WhiteOutcome out =
        detect({dark(8, {{70, 60, 300}}), dark(8)}, test::standardGrid(), whiteSettings(2), {}, 0, {{1, 169}});
    EXPECT_EQ(out.result, 169);
    EXPECT_EQ(out.count, 0u);
    EXPECT_EQ(out.captures, 2u);
    EXPECT_EQ(out.progressSteps, 2u);
}

// A camera table that filled the whole list: the next pixel is logged and
// ends the detection, and nothing is written past the list.
TEST(WhitePointDetection, AFullListIsNeverWrittenPast)
{
    test::FakeClock clock;
    std::vector<DefectEntry> full;
    for (uint32_t k = 0; k < 86; ++k)
        full.push_back(entryAt(100 + 2 * k, 1000));
    WhiteOutcome out = detect({dark(8, {{70, 60, 201}})}, test::standardGrid(), whiteSettings(1, 3), full, 86);
    EXPECT_EQ(out.result, 18002);
    EXPECT_EQ(out.count, 87u);
    EXPECT_EQ(out.log, " Before Defect Count = 86\r\n[86] (70,60) = 201[LSB]\r\n");
}

TEST(WhitePointDetection, MatchesTheLiteralProcedureOnRandomFrames)
{
    for (SampleKernels::Path path : test::kernelPaths()) {
        SCOPED_TRACE(test::kernelPathName(path));
        const test::UsingKernelPath using_(path);
        test::FakeClock clock;
        std::mt19937 random(99);
        const uint32_t maxCounts[] = {0, 2, 5, 30, 2000};
        const uint16_t hotValues[] = {199, 200, 201, 202, 250, 1000, 4095};
        std::map<ResultCode, int> results;
        uint32_t defects = 0;
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(trial);
            AreaGrid grid = trial == 0 ? test::standardGrid() : test::randomGrid(random, 300, 200);
            DefectDetection::WhiteSettings settings;
            settings.exposureCount = static_cast<uint8_t>(random() % 4);
            settings.detectMaxCount = maxCounts[random() % std::size(maxCounts)];
            settings.darkLevelLimit = static_cast<uint16_t>(random() % 5 == 0 ? 9 : 20);
            settings.adjustLevel = static_cast<uint16_t>(random() % 3 == 0 ? 30 : 200);

            std::vector<FixedPixel> lasting;
            for (uint32_t k = random() % 20; k > 0; --k)
                lasting.push_back(test::randomPixelIn(random, grid, 0));
            // The read-back list: some of the lasting hot pixels, others anywhere.
            std::vector<DefectEntry> readBack;
            for (uint32_t k = random() % 12; k > 0; --k) {
                FixedPixel pixel = !lasting.empty() && random() % 2 ? lasting[random() % lasting.size()]
                                                                    : test::randomPixelIn(random, grid, 0);
                readBack.push_back(entryAt(pixel.x, pixel.y));
            }
            std::vector<FrameRecipe> frames;
            for (uint32_t e = 0; e < settings.exposureCount; ++e) {
                FrameRecipe recipe = dark(static_cast<uint16_t>(4 + random() % 8));
                recipe.noise = random() % 30;
                recipe.noiseArea = grid;
                recipe.seed = random();
                for (FixedPixel pixel : lasting) {
                    pixel.value = hotValues[random() % std::size(hotValues)];
                    recipe.pixels.push_back(pixel);
                }
                for (uint32_t k = random() % 20; k > 0; --k)
                    recipe.pixels.push_back(
                        test::randomPixelIn(random, grid, hotValues[random() % std::size(hotValues)]));
                frames.push_back(recipe);
            }

            WhiteOutcome fast = detect(frames, grid, settings, readBack);
            reference::DetectionOutcome literal = reference::detectWhitePoints(
                [&](uint32_t exposure, uint16_t* samples) { test::paintFrame(frames.at(exposure), samples); }, grid,
                settings, readBack);

            ASSERT_EQ(fast.result, literal.result);
            ASSERT_EQ(fast.log, literal.log);
            ++results[literal.result];
            defects += static_cast<uint32_t>(literal.list.size() - readBack.size());
            EXPECT_EQ(fast.count, literal.count);
            EXPECT_EQ(fast.progressSteps, literal.progressSteps);
            if (settings.exposureCount > 0) {
                EXPECT_EQ(fast.grLevel, literal.grLevel);
            }
            for (std::size_t k = 0; k < literal.list.size(); ++k) {
                EXPECT_EQ(fast.list[k].position, literal.list[k].position) << k;
                EXPECT_EQ(fast.list[k].level, literal.list[k].level) << k;
                EXPECT_EQ(fast.list[k].reference, 0) << k;
            }
        }
        EXPECT_GT(results[1], 5);
        EXPECT_GT(results[18001], 1);
        EXPECT_GT(results[18002], 5);
        EXPECT_GT(defects, 300u);
    }
}

// The read-back and the detection on the simulated camera: the camera holds a
// table of six entries, and its exact dark frames two pixels at and one LSB
// above the level; a hot pixel that the table lists is neither logged nor
// added again.
TEST(WhitePointDetection, AddsToTheSimulatedCamerasTable)
{
    test::LinkedCamera camera(R"(
[sensor]
noise = 0
shading = 0
defects = [
  { x = 80, y = 60, kind = "fixed", strength = 200 },
  { x = 70, y = 60, kind = "fixed", strength = 201 },
  { x = 100, y = 10, kind = "fixed", strength = 4095 },
]
)");
    // (10, 100), (10, 102), (2000, 5), (11, 3899), (2003, 7), (2001, 7) as (row, column).
    camera.write(3, 0, {0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x03, 0x00, 0x08, 0x00, 0x03, 0x00, 0x0C, 0x00,
                        0x05, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x30, 0x20, 0x7E, 0x40, 0x80,
                        0xE0, 0x00, 0x81, 0x5E, 0x00, 0x1F, 0xE0, 0x00, 0x00, 0x00, 0x80, 0x30, 0x2F, 0x55, 0xE0,
                        0x00, 0x00, 0x00, 0x81, 0x5D, 0x00, 0x21, 0x81, 0x5E, 0x00, 0x21, 0xE0, 0x00});
    camera.rig.dir().copyExample("STD.DAT");
    test::FakeClock clock;
    AdjustmentState& state = moduleState();
    state.adjustKind = 1;
    state.whiteShutter = 1000000;
    state.whiteExposureCount = 2;
    state.darkLevelLimit = 20;
    state.whiteAdjustLevel = 200;
    state.detectMaxCount = 100;
    state.progressPercent = 0;
    state.pendingLogText.clear();

    test::LogWindow window;
    DefectAdjuster engine(moduleState(), window);
    ASSERT_EQ(engine.lastResult(), 1);
    uint32_t count = 0;
    ASSERT_EQ(engine.readCameraDefectTable(count, engine.foundList().data()), 1);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(engine.detectWhitePoints(engine.foundList().data(), count), 1);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(window.log, " Before Defect Count = 6\r\n[6] (70,60) = 201[LSB]\r\n");
    EXPECT_EQ(engine.foundList()[6].position, 60u * PIXELS_PER_LINE + 70);
    EXPECT_EQ(engine.foundList()[6].level, 201);
    EXPECT_LE(engine.totals().grLevel, 20);
    EXPECT_EQ(state.progressPercent, 20u);
}

} // namespace
} // namespace pixadj
