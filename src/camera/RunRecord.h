#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/RecordedCompensation.h"
#include "camera/RecordedDevice.h"
#include "camera/RecordedStep.h"
#include "pixadj/AdjustmentParams.h"
#include "platform/ResultCode.h"

namespace pixadj {

// What one call of StartAdj did, for the run report: plain data, lent by the
// module object to the progress window for the call, filled by the layers
// that know each fact (the module the settings, the window its steps and
// outcome, the camera link the driver and device, each engine its
// compensation). Gathering it changes nothing the run sends, shows or returns.
struct RunRecord {
    int64_t startedAtMs = 0;
    bool ran = false; // the window's run started

    AdjustmentParams params{}; // the host's record as given
    int32_t mode = 0;
    int32_t englishTexts = 0;
    // The choice that mode made: the state's adjustKind and stepMask.
    uint8_t adjustKind = 0;
    uint16_t stepMask = 0;

    RecordedDevice device;
    std::vector<RecordedStep> steps;
    std::vector<RecordedCompensation> compensations;

    ResultCode result = RESULT_NOT_RUN;
    std::string resultMessage;
    std::string processLine;
    std::string logText;
};

} // namespace pixadj
