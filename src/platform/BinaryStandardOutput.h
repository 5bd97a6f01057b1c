#pragma once

namespace pixadj {

// Lets what the program writes to standard output reach it byte for byte:
// Windows's C runtime starts it in text mode, which writes each 0x0A as
// 0x0D 0x0A; Linux has no such mode. On Windows what is buffered already is
// flushed first. False when the mode cannot be changed.
[[nodiscard]] bool useBinaryStandardOutput();

} // namespace pixadj
