#include "platform/SystemSleep.h"

#include <cmath>

#include <windows.h>

namespace pixadj {

// Sleep counts whole milliseconds; Sleep(0) gives up the rest of the time
// slice, as a yield does.
void systemSleep(double milliseconds)
{
    if (!(milliseconds > 0.0)) {
        Sleep(0);
        return;
    }
    const double whole = std::ceil(milliseconds);
    Sleep(whole >= 4294967294.0 ? 4294967294u : static_cast<DWORD>(whole));
}

} // namespace pixadj
