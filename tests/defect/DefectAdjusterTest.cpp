/*
 * Builds DefectAdjuster engines in a working directory of their own and checks what construction
 * leaves behind and how progress and log text reach the window. A good construction gives
 * lastResult 1, zeroed blocks sized by detectMaxCount and the grid from STD.DAT; a failed one
 * gives 0, with a message box when the file is the cause. The settings live in a module state
 * shared by the whole program, so the fixture sets them before each test and resets the maximum
 * and the log text afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "defect/DefectAdjuster.h"
#include "defect/WindowRefresher.h"
#include "support/CaseName.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModuleState.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"

// A list block that cannot be allocated must come back empty rather than end
// the test program in the sanitizer build.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    // AddressSanitizer looks this function up by name at start, hence the C linkage, the visible
    // symbol and "used", which keeps it although nothing here calls it. By default the sanitizer
    // ends the program on an oversized request; with this option the allocation returns null.
    // Without the sanitizer the function has no effect.
    return "allocator_may_return_null=1";
}

namespace {

using pixadj::ChannelFieldLists;
using pixadj::DefectAdjuster;
using pixadj::DefectEntry;
using pixadj::MessageIcon;
using pixadj::StepTotals;
using pixadj::test::moduleState;

// Keeps what the window would show at each immediate refresh.
class RecordingWindow : public pixadj::WindowRefresher {
public:
    struct Refresh {
        uint32_t progressPercent;
        std::string pendingLogText;
    };
    // Copies the text at this moment, because publishLog() empties the pending text after the
    // refresh.
    void refreshNow() override { refreshes.push_back({moduleState().progressPercent, moduleState().pendingLogText}); }
    std::vector<Refresh> refreshes;
};

class DefectAdjusterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pixadj::AdjustmentState& state = moduleState();
        state.detectMaxCount = 100;
        state.tableWritten = 1; // left by an earlier run
        state.progressPercent = 0;
        state.pendingLogText.clear();
    }
    void TearDown() override
    {
        moduleState().detectMaxCount = 0;
        moduleState().pendingLogText.clear();
    }

    pixadj::test::WorkDir dir;
    pixadj::test::MessageBoxRecorder boxes;
    RecordingWindow window;
};

bool allZero(const void* data, std::size_t bytes)
{
    // Compares in chunks of 65536 bytes, as the blocks go up to 30 MB. min() shortens the last
    // chunk, and a length of 0 counts as all zero.
    static const std::vector<uint8_t> zeros(1 << 16, 0);
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t at = 0; at < bytes; at += zeros.size()) {
        if (std::memcmp(p + at, zeros.data(), std::min(zeros.size(), bytes - at)) != 0)
            return false;
    }
    return true;
}

TEST_F(DefectAdjusterTest, BlocksAreZeroFilledAndSizedByDetectMaxCount)
{
    dir.copyExample("STD.DAT");
    // With 0 the 1000 extra bytes still give 83 entries. With 100000 the 1201000 bytes hold 100083
    // whole entries and leave 4 bytes over.
    for (uint32_t detectMaxCount : {0u, 1u, 5u, 100000u}) {
        SCOPED_TRACE(detectMaxCount);
        moduleState().detectMaxCount = detectMaxCount;
        // Set again for each engine, since the constructor clears it; otherwise only the first
        // pass would show the clearing.
        moduleState().tableWritten = 1;
        DefectAdjuster engine(moduleState(), window);
        ASSERT_EQ(engine.lastResult(), 1);
        EXPECT_EQ(moduleState().tableWritten, 0);
        EXPECT_EQ(engine.rawFile().size_bytes(), 25000000u);
        EXPECT_EQ(engine.samples().size_bytes(), 30639592u);
        EXPECT_EQ(engine.tableBuffer().size_bytes(), 55384u);
        // Each list holds the whole entries of detectMaxCount x 12 + 1000 bytes.
        EXPECT_EQ(engine.listCapacity(), detectMaxCount + 83);
        const ChannelFieldLists lists = engine.channelFieldLists();
        for (std::span<DefectEntry> list :
             {engine.foundList(), lists.room[0], lists.room[1], lists.room[2], lists.room[3]}) {
            EXPECT_EQ(list.size(), engine.listCapacity());
            EXPECT_TRUE(allZero(list.data(), list.size_bytes()));
        }
        EXPECT_TRUE(allZero(engine.rawFile().data(), engine.rawFile().size_bytes()));
        EXPECT_TRUE(allZero(engine.samples().data(), engine.samples().size_bytes()));
        EXPECT_TRUE(allZero(engine.tableBuffer().data(), engine.tableBuffer().size_bytes()));
        // The stages' work space: a sort key for each entry of a list, a bit
        // for each pixel of the frame.
        EXPECT_EQ(engine.sortKeys().size(), engine.listCapacity());
        // 3904 x 2616 pixels fill exactly 159576 words of 64 bits; adding 63 rounds up for a frame
        // that is no multiple of 64.
        EXPECT_EQ(engine.repeatBits().size(), (3904u * 2616u + 63) / 64);
        EXPECT_EQ(engine.totals().grLevel, 0);
        EXPECT_EQ(engine.totals().detectedCount, 0);
        EXPECT_EQ(engine.totals().checkCount, 0);
        const StepTotals& totals = engine.totals();
        EXPECT_EQ(totals.ch0Field1Count + totals.ch0Field2Count + totals.ch1Field1Count + totals.ch1Field2Count, 0);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(DefectAdjusterTest, ReadsTheGridFromTheWorkingDirectory)
{
    dir.copyExample("STD.DAT");
    DefectAdjuster engine(moduleState(), window);
    ASSERT_EQ(engine.lastResult(), 1);
    EXPECT_EQ(engine.grid().xStart, 2u);
    EXPECT_EQ(engine.grid().xEnd, 3899u);
    EXPECT_EQ(engine.grid().yStart, 1u);
    EXPECT_EQ(engine.grid().yEnd, 2614u);
    EXPECT_EQ(engine.grid().xDivision, 7u);
    EXPECT_EQ(engine.grid().yDivision, 7u);
    // Six blocks of 557 and one of 556 make 3898, the number of columns from 2 to 3899 inclusive.
    // The eighth value lies past the division and stays 0.
    EXPECT_EQ(std::vector<uint16_t>(engine.grid().xSize, engine.grid().xSize + 8),
              (std::vector<uint16_t>{557, 557, 557, 557, 557, 557, 556, 0}));
    // 3 x 374 + 4 x 373 = 2614, the lines from 1 to 2614.
    EXPECT_EQ(std::vector<uint16_t>(engine.grid().ySize, engine.grid().ySize + 8),
              (std::vector<uint16_t>{374, 374, 374, 373, 373, 373, 373, 0}));
}

struct FailureCase {
    std::string name;
    std::optional<std::string> standardFile; // none: no "STD.DAT" at all
    uint32_t detectMaxCount;
    std::optional<std::string> message; // the one message box, stop icon
};

// One block over the whole area. It has to be defined above FAILURE_CASES, which copies it during
// static initialisation, and that runs in order of definition.
const std::string GOOD_STANDARD_FILE = "X_DEVISION 1\r\nX_SIZE 3898\r\nY_DEVISION 1\r\nY_SIZE 2614\r\n";

// 3897 is one column short of the area's 3898. In the last case 0xFFFFFFFF + 83 would wrap to 82
// in 32 bits, and a list that short could be allocated, so the capacity must be worked out in a
// wider type for the construction to fail.
const std::vector<FailureCase> FAILURE_CASES = {
    {"no STD.DAT", std::nullopt, 100, "STD.DAT file not found."},
    {"a size missing", "X_DEVISION 2\r\nX_SIZE 3898\r\n", 100, "A value is lacking."},
    {"sizes that do not cover the area", "X_DEVISION 1\r\nX_SIZE 3897\r\n", 100, "A value does not suit."},
    {"a division beyond the block tables", "X_DEVISION 11\r\n", 100, "A value does not suit."},
    // Beyond any station's memory: the lists cannot be allocated, and the
    // file is not read at all.
    {"an absurd detectMaxCount", GOOD_STANDARD_FILE, 4000000000u, std::nullopt},
    {"an absurd detectMaxCount and no STD.DAT", std::nullopt, 4000000000u, std::nullopt},
    {"a list capacity beyond 32 bits", GOOD_STANDARD_FILE, 0xFFFFFFFFu, std::nullopt},
};

using DefectAdjusterFailure = pixadj::test::WithCase<DefectAdjusterTest, FailureCase>;

TEST_P(DefectAdjusterFailure, AFailedConstructionLeavesLastResultZero)
{
    const FailureCase& c = GetParam();
    if (c.standardFile)
        dir.write("STD.DAT", *c.standardFile);
    moduleState().detectMaxCount = c.detectMaxCount;
    DefectAdjuster engine(moduleState(), window);
    EXPECT_EQ(engine.lastResult(), 0);
    // The lists come before the file: when they cannot be allocated, a missing STD.DAT goes
    // unmentioned and no box appears.
    if (c.message) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, *c.message);
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Stop);
    } else {
        EXPECT_TRUE(boxes.shown.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DefectAdjusterFailure, ::testing::ValuesIn(FAILURE_CASES), pixadj::test::CaseName());

TEST_F(DefectAdjusterTest, ProgressAndLogRefreshTheWindowAtOnce)
{
    dir.copyExample("STD.DAT");
    DefectAdjuster engine(moduleState(), window);
    moduleState().progressPercent = 30;

    // A code other than 1 shows that advanceProgress() hands back the last result unchanged while
    // it moves the progress on by 10.
    engine.setLastResult(17001);
    EXPECT_EQ(engine.advanceProgress(), 17001);
    engine.stepProgress();
    // Text already pending goes out together with the first published line.
    moduleState().pendingLogText = "*Pixcel Defect Data\r\n";
    engine.publishLog("[0] (5,6) = 7[LSB]\r\n");
    engine.publishLog("[1] (8,9) = 10[LSB]\r\n");

    // Two progress steps and two log lines make four refreshes; setLastResult() causes none. The
    // fourth holds the second line alone, so text once shown is not repeated.
    ASSERT_EQ(window.refreshes.size(), 4u);
    EXPECT_EQ(window.refreshes[0].progressPercent, 40u);
    EXPECT_EQ(window.refreshes[1].progressPercent, 50u);
    EXPECT_EQ(window.refreshes[2].pendingLogText, "*Pixcel Defect Data\r\n[0] (5,6) = 7[LSB]\r\n");
    EXPECT_EQ(window.refreshes[3].pendingLogText, "[1] (8,9) = 10[LSB]\r\n");
    EXPECT_EQ(window.refreshes[3].progressPercent, 50u);
    EXPECT_TRUE(moduleState().pendingLogText.empty());
}

} // namespace
