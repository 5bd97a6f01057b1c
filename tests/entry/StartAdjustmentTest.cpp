/*
 * Calls startAdjustment directly and then reads moduleState() to see what the call left behind.
 * The fixture's view has End pressed before the run starts, so the state holds what the call
 * prepared and not what a compensation step made of it. The tests share that state, so each check
 * follows its own call.
 */
#include <gtest/gtest.h>

#include <memory>

#include "entry/AdjustmentApp.h"
#include "entry/StartAdjustment.h"
#include "support/FakeClock.h"
#include "support/ModuleState.h"
#include "ui/ProgressDialog.h"
#include "ui/RecordingProgressView.h"
#include "ui/ViewFactory.h"

namespace pixadj {
namespace {

using test::moduleState;

// StartAdj's steps in-process, with windows closed before their run starts:
// what the call leaves in the state.
class StartAdjustmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each window gets a new view and a new recording, so the repeated calls of the mode test
        // share neither. The recordings are not kept, as only the state is checked.
        ViewFactory::setMaker([] {
            return std::make_unique<RecordingProgressView>(std::make_shared<ViewRecording>(),
                                                           RecordingScript{ViewRecording::Key::End, true});
        });
    }
    // The maker is set for the whole process and would otherwise outlast this test.
    void TearDown() override { ViewFactory::setMaker({}); }

    test::FakeClock clock;
};

TEST_F(StartAdjustmentTest, TheRecordIsCopiedFieldByField)
{
    // Every field a different value, so that two swapped fields show.
    AdjustmentParams params{};
    // 25.5 and 12.25 are exact in binary, so the checks below can compare without a tolerance.
    params.blackThresholdPercent = 25.5;
    params.blackCheckPercent = 12.25;
    params.detectMaxCount = 1234;
    params.grLevelMax = 2501;
    params.grLevelMin = 1499;
    params.blackExposureCount = 3;
    params.blackCheckEnable = 4;
    params.blackShutter = 8001;
    params.whiteAdjustLevel = 201;
    params.whiteCheckLevel = 202;
    // No check below expects 999, so a copy that put this value in a checked field would fail
    // there.
    params.reserved44 = 999;
    params.darkLevelLimit = 21;
    params.whiteExposureCount = 5;
    params.whiteCheckEnable = 6;
    params.whiteShutter = 1000001;

    EXPECT_EQ(startAdjustment(&params, 0, 1), RESULT_NOT_RUN);

    const AdjustmentState& state = moduleState();
    EXPECT_EQ(state.blackThresholdPercent, 25.5);
    EXPECT_EQ(state.blackCheckPercent, 12.25);
    EXPECT_EQ(state.detectMaxCount, 1234u);
    EXPECT_EQ(state.grLevelMax, 2501);
    EXPECT_EQ(state.grLevelMin, 1499);
    EXPECT_EQ(state.blackExposureCount, 3);
    EXPECT_EQ(state.blackCheckEnable, 4);
    EXPECT_EQ(state.blackShutter, 8001u);
    // Detection with the value at 0x40, the check with the one at 0x42.
    EXPECT_EQ(state.whiteAdjustLevel, 201);
    EXPECT_EQ(state.whiteCheckLevel, 202);
    EXPECT_EQ(state.darkLevelLimit, 21);
    EXPECT_EQ(state.whiteExposureCount, 5);
    EXPECT_EQ(state.whiteCheckEnable, 6);
    EXPECT_EQ(state.whiteShutter, 1000001u);
    EXPECT_EQ(state.cameraLink, nullptr);
}

// The record's kind and mask go in; adjustKind and stepMask are what the state must hold
// afterwards.
struct ModeCase {
    const char* name;
    int32_t mode;
    uint8_t recordKind;
    uint16_t recordMask;
    uint8_t adjustKind;
    uint16_t stepMask;
};

TEST_F(StartAdjustmentTest, TheModeDecidesKindAndSteps)
{
    // Modes 0 and 1 get records that contradict the expected pair, so reading the record would
    // show. Other modes keep the record's kind and mask off the low three bits: 0x001F & 0xFFF8 =
    // 0x0018.
    const ModeCase cases[] = {
        {"mode 0", 0, 1, 0x001F, 0, 0x0008},
        {"mode 1", 1, 0, 0x0008, 1, 0x0010},
        {"other mode: bits 0 to 2 cleared", 2, 1, 0x001F, 1, 0x0018},
        {"other mode: other bits kept", -5, 0, 0xFFFF, 0, 0xFFF8},
        {"other mode: nothing to run", 3, 0, 0x0007, 0, 0x0000},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustmentParams params{};
        params.adjustKind = c.recordKind;
        params.stepMask = c.recordMask;
        (void)startAdjustment(&params, c.mode, 1);
        EXPECT_EQ(moduleState().adjustKind, c.adjustKind);
        EXPECT_EQ(moduleState().stepMask, c.stepMask);
    }
}

TEST_F(StartAdjustmentTest, NullRecordRunsNothing)
{
    EXPECT_EQ(startAdjustment(nullptr, 0, 1), RESULT_NOT_RUN);
}

} // namespace
} // namespace pixadj
