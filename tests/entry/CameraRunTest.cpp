// A run without compensation steps: the window opens the link, checks the
// camera body and closes the link again, against the simulated driver.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "entry/StartAdjustment.h"
#include "pixadj/AdjustmentParams.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/SimDriverRig.h"
#include "support/WithCase.h"
#include "ui/RecordingProgressView.h"
#include "ui/ViewFactory.h"
#include "ui/ViewRecording.h"

namespace pixadj {
namespace {

using test::SimDriverRig;
using test::TraceLine;

// "4" for command 4, "5:FC01" for a transaction of operation 0xFC01.
std::vector<std::string> sent(const std::vector<TraceLine>& lines)
{
    std::vector<std::string> result;
    for (const TraceLine& line : lines) {
        std::string text = std::to_string(line.command);
        if (line.command == 5) {
            // Room for the colon, four hex digits and the terminator. Operation 0xFC01 on command
            // 5 gives "5:FC01", and a shorter value is padded with zeros to four digits.
            char operation[8];
            std::snprintf(operation, sizeof operation, ":%04X", line.operation());
            text += operation;
        }
        result.push_back(text);
    }
    return result;
}

// One scenario with the return value and the exact command sequence it must give. The sequence
// uses the notation of sent(), so a missing, extra or reordered command fails the case.
struct RunCase {
    const char* name;
    const char* scenario;
    bool emptyDriverFolder;
    int result;
    std::vector<std::string> sent;
};

// The sequence of an opening that succeeds, up to and including SystemIn (FC01). It has to be
// defined above RUN_CASES, whose initializer reads it through opened().
const std::vector<std::string> OPENED = {"1", "2", "2", "3", "3", "4", "5:1001", "5:FC01"};

std::vector<std::string> opened(std::vector<std::string> tail)
{
    std::vector<std::string> all = OPENED;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// A recording view that notes how many lines the driver had traced when the
// outcome reached the process line.
class OutcomeTracingView : public RecordingProgressView {
public:
    // The rig is taken as a reference to the fixture's pointer, not as the pointer's value, so the
    // view sees whatever rig the test has set by the time text arrives.
    OutcomeTracingView(std::shared_ptr<ViewRecording> recording, const SimDriverRig*& rig,
                       std::optional<std::size_t>& tracedAtOutcome)
        : RecordingProgressView(std::move(recording)), rig_(rig), tracedAtOutcome_(tracedAtOutcome)
    {
    }

    void setProcessLine(const std::string& text) override
    {
        // Other texts pass through uncounted; these two endings mark the result of a run.
        const bool outcome = text.ends_with(" FINISHED WITH NO ERROR.") || text.ends_with(" Error occured");
        // Only the first outcome is kept, and it is counted before the text is forwarded. Without
        // a rig nothing is counted.
        if (outcome && rig_ && !tracedAtOutcome_)
            tracedAtOutcome_ = rig_->trace().size();
        RecordingProgressView::setProcessLine(text);
    }

private:
    // Both references point into the fixture, which must outlive the view.
    const SimDriverRig*& rig_;
    std::optional<std::size_t>& tracedAtOutcome_;
};

class CameraRunTest : public ::testing::Test {
protected:
    CameraRunTest()
    {
        ViewFactory::setMaker(
            [this] { return std::make_unique<OutcomeTracingView>(recording, tracedRig, tracedAtOutcome); });
    }
    // The maker captures this fixture, so it is taken out before the fixture goes away.
    ~CameraRunTest() override { ViewFactory::setMaker({}); }

    test::FakeClock clock;
    // Shared with each view the maker builds, so the test can still read the texts after the run
    // has let go of its view.
    std::shared_ptr<ViewRecording> recording = std::make_shared<ViewRecording>();
    // The rig whose trace the view looks at, and what it saw.
    const SimDriverRig* tracedRig = nullptr;
    // Empty until an outcome is seen, which differs from 0: with no driver library the trace has 0
    // lines and the value must be 0, while a run that reported nothing would leave it empty and
    // fail.
    std::optional<std::size_t> tracedAtOutcome;
};

// The closing commands depend on how far the opening got: 6 appears only where command 4
// succeeded, while FC02 and 7 follow once command 1 succeeded. Of the body flag, bit 0x80 alone
// refuses the camera: 0x80 gives 11007, 0x7F gives 1.
const std::vector<RunCase> RUN_CASES = {
    {"no error", "", false, 1, opened({"5:FE31", "5:FC02", "6", "7"})},
    {"library not found", "", true, 100, {}},
    {"driver refuses to open", "[[faults]]\ncommand = 1\nstatus = 5\n", false, 100, {"1"}},
    {"no camera", "devices = []\n", false, 102, {"1", "2", "5:FC02", "7"}},
    {"device does not open",
     "[[faults]]\ncommand = 4\nstatus = 3\n",
     false,
     103,
     {"1", "2", "2", "3", "3", "4", "5:FC02", "7"}},
    {"GetDeviceInfo fails",
     "[[faults]]\noperation = 0x1001\nresponse = 0x2002\n",
     false,
     103,
     {"1", "2", "2", "3", "3", "4", "5:1001", "5:FC02", "6", "7"}},
    {"SystemIn fails", "[[faults]]\noperation = 0xFC01\nresponse = 0x2002\n", false, 131, opened({"5:FC02", "6", "7"})},
    {"body flag unreadable", "[[faults]]\noperation = 0xFE31\nresponse = 0x2002\n", false, 143,
     opened({"5:FE31", "5:FC02", "6", "7"})},
    {"body may not be adjusted", "[camera]\nbodyFlag = 0x80\n", false, 11007, opened({"5:FE31", "5:FC02", "6", "7"})},
    {"other body flag bits", "[camera]\nbodyFlag = 0x7F\n", false, 1, opened({"5:FE31", "5:FC02", "6", "7"})},
};

using CameraRunOpening = test::WithCase<CameraRunTest, RunCase>;

TEST_P(CameraRunOpening, EachOpeningFailureGivesItsCodeAndTheLinkIsClosedAfter)
{
    const RunCase& c = GetParam();
    SimDriverRig rig(c.scenario);
    tracedRig = &rig;
    // The folder must be in place before the run starts, since the library is looked for during
    // it; an empty one leads to code 100 with no command traced.
    if (c.emptyDriverFolder) {
        std::filesystem::create_directory(rig.dir().file("drivers"));
        rig.setEnvironment("PIXADJ_DRIVER_DIR", rig.dir().file("drivers"));
    }
    AdjustmentParams params{};
    params.stepMask = 0;

    EXPECT_EQ(startAdjustment(&params, 2, 1), c.result);
    EXPECT_EQ(sent(rig.trace()), c.sent);
    // The outcome is reported once the link is closed: after the last
    // command (6 and 7 where they are sent), with nothing sent after it.
    EXPECT_EQ(tracedAtOutcome, rig.trace().size());

    const std::string& process = recording->processLine();
    const std::string& log = recording->logText();
    // Success must leave no error line in the log, and a failure must show there the same number
    // the call returned.
    if (c.result == 1) {
        EXPECT_TRUE(process.ends_with(" FINISHED WITH NO ERROR.")) << process;
        EXPECT_EQ(log.find("Error Code"), std::string::npos) << log;
    } else {
        EXPECT_TRUE(process.ends_with(" Error occured")) << process;
        EXPECT_NE(log.find("*** Error Code = [" + std::to_string(c.result) + "] "), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CameraRunOpening, ::testing::ValuesIn(RUN_CASES), test::CaseName());

// The view's rig pointer stays null here, so no outcome is counted; the test looks at the traced
// transactions and the fake clock's waits instead.
TEST_F(CameraRunTest, TheBodyCheckReadsTwoBytesAtAddress445)
{
    SimDriverRig rig;
    AdjustmentParams params{};
    ASSERT_EQ(startAdjustment(&params, 2, 1), 1);
    std::vector<TraceLine> reads;
    for (const TraceLine& line : rig.transactions()) {
        if (line.operation() == 0xFE31)
            reads.push_back(line);
    }
    // Stops the test here if the read is missing, because the lines below index the first element.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].field("p"), "445,2,0");
    EXPECT_EQ(reads[0].number("dir"), 1u);
    EXPECT_EQ(reads[0].number("len"), 2u);
    // SystemIn is followed by 100 ms, the body check by 50 ms.
    const std::vector<uint32_t> waits = clock.waits();
    // The two waits must be neighbours in this order, but other waits may come before or after
    // them: 10, 100, 50 would match, 100, 10, 50 would not.
    const std::vector<uint32_t> openingWaits{100, 50};
    EXPECT_NE(std::search(waits.begin(), waits.end(), openingWaits.begin(), openingWaits.end()), waits.end());
}

} // namespace
} // namespace pixadj
