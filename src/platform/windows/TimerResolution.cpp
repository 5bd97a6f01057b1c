#include "platform/TimerResolution.h"

#include <windows.h>

#include <mmsystem.h>

namespace pixadj {

// winmm, there since Windows 95. A period that the system refuses leaves
// the timer as it is, and nothing to give back.
TimerResolution::TimerResolution() : fine_(timeBeginPeriod(1) == TIMERR_NOERROR)
{
}

TimerResolution::~TimerResolution()
{
    if (fine_)
        timeEndPeriod(1);
}

} // namespace pixadj
