#pragma once

#include "camera/AdjustmentState.h"

namespace pixadj::test {

// The state of the module's application object: the one StartAdj runs with,
// lent by the tests to the windows and engines they build themselves. Defined
// beside the support, so that a test of a layer below the module object
// reaches it without including entry/.
AdjustmentState& moduleState();

} // namespace pixadj::test
