#include <cstdio>
#include <string>

#include "camera/AdjustmentState.h"
#include "camera/RunRecord.h"
#include "defect/DefectAdjuster.h"
#include "ui/ProgressDialog.h"
#include "ui/ProgressView.h"

namespace pixadj {

namespace {

// Where the progress bar stands while a compensation step starts.
constexpr int STEP_START_POSITION = 5;

// What tells the two compensation steps apart.
struct StepTexts {
    const char* heading;
    const char* totalsFormat;
    ResultCode levelError; // the result that the "Gr level" line explains
    ResultCode (DefectAdjuster::*run)();
};

const StepTexts COMPENSATION_1 = {
    "\r\n Pixel defective compensation 1\r\n",
    "\r\n Pixel defective total = %d[count]\r\n"
    "[CH0] 1Feild= %d [count] 2Feild= %d [count]\r\n"
    "[CH1] 1Feild= %d [count] 2Feild= %d [count]\r\n"
    "\r\n*Check Pixel defective total = %d\r\n\r\n",
    RESULT_GR_LEVEL_ERROR,
    &DefectAdjuster::runCompensation1,
};

const StepTexts COMPENSATION_2 = {
    "\r\n Pixel defective compensation 2\r\n",
    "\r\n Pixel defective total = %d[count]\r\n"
    "[CH0] 1Feild= %d [count] 2Feild= %d [count]\r\n"
    "[CH1] 1Feild= %d [count] 2Feild= %d [count]\r\n"
    "\r\n*Dark Check Pixel defective total = %d\r\n\r\n",
    RESULT_DARK_LEVEL_ERROR,
    &DefectAdjuster::runCompensation2,
};

template <typename... Values>
std::string format(const char* pattern, Values... values)
{
    int length = std::snprintf(nullptr, 0, pattern, values...);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

// One compensation step: a fresh engine runs the compensation, the log gets
// the totals once the table was written and the "Gr level" line when the
// exposure level was out of bounds; the engine is destroyed at the end.
ResultCode runStep(ProgressDialog& window, const StepTexts& texts)
{
    AdjustmentState& state = window.state();
    window.view().setProgressPosition(STEP_START_POSITION);
    window.logText += texts.heading;
    window.updateControls();
    state.progressPercent = 0;
    window.updateControls();

    DefectAdjuster engine(state, window);
    ResultCode stepResult = (engine.*texts.run)();
    window.result = stepResult;

    const StepTotals& totals = engine.totals();
    if (state.tableWritten == 1) {
        window.logText +=
            format(texts.totalsFormat, static_cast<int>(totals.detectedCount), static_cast<int>(totals.ch0Field1Count),
                   static_cast<int>(totals.ch0Field2Count), static_cast<int>(totals.ch1Field1Count),
                   static_cast<int>(totals.ch1Field2Count), static_cast<int>(totals.checkCount));
        state.progressPercent = 100;
        window.refreshNow();
    }
    if (stepResult == texts.levelError) {
        window.logText += format("Gr level = %d[LSB]( %d < G < %d)\r\n\r\n", static_cast<int>(totals.grLevel),
                                 static_cast<int>(state.grLevelMin), static_cast<int>(state.grLevelMax));
        window.updateControls();
    }

    RecordedCompensation& recorded = engine.record();
    recorded.result = stepResult;
    recorded.grLevel = totals.grLevel;
    recorded.detectedCount = totals.detectedCount;
    recorded.checkCount = totals.checkCount;
    recorded.tableWritten = state.tableWritten == 1;
    window.record().compensations.push_back(std::move(recorded));
    return stepResult;
}

} // namespace

ResultCode ProgressDialog::compensation1Step()
{
    return runStep(*this, COMPENSATION_1);
}

ResultCode ProgressDialog::compensation2Step()
{
    return runStep(*this, COMPENSATION_2);
}

} // namespace pixadj
