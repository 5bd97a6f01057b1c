#pragma once

#include <string>

#include "support/TemporaryDirectory.h"

namespace pixadj::test {

// Standard output captured byte for byte from the object's making: what the
// code under test writes to it goes into a file, read back unchanged.
// (GoogleTest's capture reads the file back as text, which on Windows turns
// CR LF into LF and ends at a Ctrl-Z byte.)
class CapturedStdout {
public:
    CapturedStdout();
    ~CapturedStdout();
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    // Gives standard output back and returns what was written to it.
    std::string bytes();

private:
    void restore();

    TemporaryDirectory directory_;
    std::string path_;
    int saved_ = -1;
};

} // namespace pixadj::test
