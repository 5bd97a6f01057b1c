/*
 * Waits in fractional milliseconds, so 1 ms scaled by 0.5 still sleeps and does not round to a
 * yield.
 */
#include "platform/SystemSleep.h"

#include <chrono>
#include <thread>

namespace pixadj {

void systemSleep(double milliseconds)
{
    if (milliseconds <= 0.0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
}

} // namespace pixadj
