#pragma once

#include "camera/AdjustmentState.h"
#include "entry/AdjustmentApp.h"

namespace pixadj::test {

// The state of the module's application object: the one StartAdj runs with,
// lent by the tests to the windows and engines they build themselves.
inline AdjustmentState& moduleState()
{
    return AdjustmentApp::current().state;
}

} // namespace pixadj::test
