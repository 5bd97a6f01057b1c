#pragma once

#include <cstdint>

namespace pixadj::test {

// Caps the size of any file this process writes, as a full disk would: a
// write beyond it fails instead of ending the process (support/<os>/
// FileSizeLimit.cpp). Linux, and Windows under Wine, whose programs are
// Linux processes; a Windows of its own has no such limit: applied() is then
// false.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    [[nodiscard]] bool applied() const { return applied_; }

private:
    uint64_t previous_[2] = {};
    uintptr_t previousHandler_ = 0;
    bool applied_ = false;
};

} // namespace pixadj::test
