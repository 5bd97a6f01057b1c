#include "camera/AdjustmentState.h"

#include "camera/CameraLink.h"

namespace pixadj {

// Out of line, where CameraLink is complete, for the link object's deleter.
AdjustmentState::AdjustmentState() = default;
AdjustmentState::~AdjustmentState() = default;

} // namespace pixadj
