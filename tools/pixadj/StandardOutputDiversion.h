#pragma once

namespace pixadj::tool {

// While it lives, what the process writes to standard output goes to
// standard error instead (the console view of a run whose outcome goes to
// standard output as JSON). Standard output is flushed at each end.
class StandardOutputDiversion {
public:
    StandardOutputDiversion();
    ~StandardOutputDiversion();
    StandardOutputDiversion(const StandardOutputDiversion&) = delete;
    StandardOutputDiversion& operator=(const StandardOutputDiversion&) = delete;

private:
    int saved_; // the original standard output, -1 when it could not be kept
};

} // namespace pixadj::tool
