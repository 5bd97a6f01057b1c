#pragma once

#include <cstdint>

namespace pixadj::test {

// Caps the size of any file this process writes, as a full disk would: a
// write beyond it fails (EFBIG) instead of raising SIGXFSZ (support/<os>/
// FileSizeLimit.cpp). With Signal::AsTheHostHasIt the signal's disposition
// is left alone, as a host's would be: what writes beyond the limit then
// raises it unless it ignores the signal itself. Linux, and Windows under
// Wine, whose programs are Linux processes; a Windows of its own has no such
// limit: applied() is then false.
class FileSizeLimit {
public:
    enum class Signal {
        Ignored,
        AsTheHostHasIt
    };

    explicit FileSizeLimit(uint64_t bytes, Signal signal = Signal::Ignored);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    [[nodiscard]] bool applied() const { return applied_; }

private:
    Signal signal_;
    uint64_t previous_[2] = {};
    uintptr_t previousHandler_ = 0;
    bool applied_ = false;
};

} // namespace pixadj::test
