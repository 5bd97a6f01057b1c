#pragma once

namespace pixadj {

// The operating system's own wait: blocks the calling thread for the given
// number of milliseconds; 0 or less only yields, so that a polling loop still
// lets other threads run.
void systemSleep(double milliseconds);

} // namespace pixadj
