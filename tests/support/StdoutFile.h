#pragma once

#include <string>

namespace pixadj::test {

// Standard output's descriptor sent to a file and back, each after a flush
// of stdout (support/<os>/StdoutFile.cpp).
class StdoutFile {
public:
    // Sends descriptor 1 to the file, made or emptied; returns a descriptor
    // that keeps the output it had, or -1 when it cannot.
    static int redirect(const std::string& path);

    // Gives descriptor 1 the output that redirect kept, and closes saved.
    static void restore(int saved);
};

} // namespace pixadj::test
