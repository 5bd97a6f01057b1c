/*
 * Builds the engine on the module's shared state, with this object as its window, and throws if
 * the engine reports a failure.
 */
#include "support/TestEngine.h"

#include <stdexcept>

#include "support/ModuleState.h"

namespace pixadj::test {

TestEngine::TestEngine(uint32_t detectMaxCount, WindowRefresher* window) : window_(window)
{
    dir_.copyExample("STD.DAT");
    // The state is shared, so this value remains after the engine is gone.
    moduleState().detectMaxCount = detectMaxCount;
    engine_ = std::make_unique<DefectAdjuster>(moduleState(), *this);
    if (engine_->lastResult() != RESULT_OK)
        throw std::runtime_error("the test engine could not be built");
}

TestEngine::~TestEngine() = default;

} // namespace pixadj::test
