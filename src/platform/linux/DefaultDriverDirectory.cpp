#include "platform/DefaultDriverDirectory.h"

#include "platform/linux/ModuleFolders.h"

namespace pixadj {

// The real camera's pair: a host that means the simulated camera names its
// directory in PIXADJ_DRIVER_DIR, so that no run adjusts a simulated camera
// while a real one waits.
std::string defaultDriverDirectory()
{
    return ModuleFolders::drivers("usb");
}

} // namespace pixadj
