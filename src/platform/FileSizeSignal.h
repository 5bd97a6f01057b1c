#pragma once

namespace pixadj {

// While an object of it lives, a write beyond the process's file-size limit
// (ulimit -f) fails with EFBIG, as a full disk does, instead of raising
// SIGXFSZ, whose default action ends the host's process: the module writes
// its records of a run under it, after the outcome, so that a full limit
// costs their one line each and never the run. The disposition the host had
// is put back after, by the outermost of nested ones. Windows has no such
// signal: nothing to do there. One thread at a time (calls of StartAdj do
// not overlap).
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    bool ignoring_ = false;
};

} // namespace pixadj
