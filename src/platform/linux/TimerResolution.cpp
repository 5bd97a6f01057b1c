#include "platform/TimerResolution.h"

namespace pixadj {

TimerResolution::TimerResolution() = default;
TimerResolution::~TimerResolution() = default;

} // namespace pixadj
