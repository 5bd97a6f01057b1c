#pragma once

#include <string>
#include <vector>

#include "defect/WindowRefresher.h"
#include "support/ModuleState.h"

namespace pixadj::test {

// A progress window for engine tests: each refresh moves the pending log text
// into its log, as the window's paint does, and notes the progress shown.
class LogWindow : public WindowRefresher {
public:
    void refreshNow() override
    {
        log += moduleState().pendingLogText;
        progress.push_back(moduleState().progressPercent);
    }

    std::string log;
    std::vector<uint32_t> progress;
};

} // namespace pixadj::test
