/*
 * Hands out the state of the current application object by reference, so a test's changes reach
 * the module itself.
 */
#include "support/ModuleState.h"

#include "entry/AdjustmentApp.h"

namespace pixadj::test {

AdjustmentState& moduleState()
{
    return AdjustmentApp::current().state;
}

} // namespace pixadj::test
