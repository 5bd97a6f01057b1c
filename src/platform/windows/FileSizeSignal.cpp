#include "platform/FileSizeSignal.h"

namespace pixadj {

// Windows raises no signal for a file that grows too large.
FileSizeSignalIgnored::FileSizeSignalIgnored() = default;
FileSizeSignalIgnored::~FileSizeSignalIgnored() = default;

} // namespace pixadj
