#include "support/TestEngine.h"

#include <stdexcept>

#include "entry/AdjustmentState.h"

namespace pixadj::test {

TestEngine::TestEngine(uint32_t detectMaxCount)
{
    dir_.copyExample("STD.DAT");
    adjustmentState().detectMaxCount = detectMaxCount;
    engine_ = std::make_unique<DefectAdjuster>(*this);
    if (engine_->lastResult != RESULT_OK)
        throw std::runtime_error("the test engine could not be built");
}

TestEngine::~TestEngine() = default;

} // namespace pixadj::test
