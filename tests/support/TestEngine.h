#pragma once

#include <cstdint>
#include <memory>

#include "defect/DefectAdjuster.h"
#include "defect/WindowRefresher.h"
#include "support/WorkDir.h"

namespace pixadj::test {

// A compensation engine for unit tests: built in a fresh working directory
// that holds the example "STD.DAT" (area columns 2..3899), with
// detectMaxCount set first, on a window whose refreshes are counted and, when
// a window of the test's own is given (borrowed), passed on to it.
class TestEngine : public WindowRefresher {
public:
    explicit TestEngine(uint32_t detectMaxCount, WindowRefresher* window = nullptr);
    ~TestEngine() override;

    void refreshNow() override
    {
        ++refreshes;
        if (window_)
            window_->refreshNow();
    }
    DefectAdjuster& engine() { return *engine_; }

    uint32_t refreshes = 0;

private:
    WindowRefresher* window_;
    WorkDir dir_;
    std::unique_ptr<DefectAdjuster> engine_;
};

} // namespace pixadj::test
