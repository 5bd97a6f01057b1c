#pragma once

#include <string>

namespace pixadj {

// The directory the driver library is loaded from when PIXADJ_DRIVER_DIR
// names none, found from where the module itself is (absolute; empty when
// unknown). One implementation per system: on Linux the real camera's pair
// of the module's own installation or build tree, never the simulated one;
// on Windows the DLL's own directory, where the camera maker's DLLs go.
std::string defaultDriverDirectory();

} // namespace pixadj
