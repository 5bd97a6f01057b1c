#pragma once

#include <string>

namespace pixadj {

// The system's text for an error code (GetLastError), after the code:
// "error 1814: The specified resource name cannot be found in the image
// file." The code alone when the system has no text for it.
std::string systemErrorText(unsigned long code);

} // namespace pixadj
