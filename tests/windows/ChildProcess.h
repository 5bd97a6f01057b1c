#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pixadj::test {

// A program run to its end, as the line's PC would start it: its command
// line, its working directory and environment settings of its own (beside
// this process's), its output and exit code afterwards.
class ChildProcess {
public:
    struct Outcome {
        uint32_t exitCode = 0;
        std::string output; // standard output and error, UTF-8
    };

    // Runs program (an absolute path) with arguments in directory; each
    // setting "NAME=value" is added, "NAME=" removes NAME.
    static Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, const std::vector<std::string>& settings);
};

} // namespace pixadj::test
