#pragma once

#include <csignal>

#include <sys/resource.h>

namespace pixadj::test {

// Caps the size of any file this process writes, as a full disk would: a
// write beyond it fails (EFBIG) instead of raising SIGXFSZ. With
// Signal::AsTheHostHasIt the signal's disposition is left alone, as a host's
// would be: what writes beyond the limit then raises it unless it ignores
// the signal itself. Linux only.
class FileSizeLimit {
public:
    enum class Signal {
        Ignored,
        AsTheHostHasIt
    };

    explicit FileSizeLimit(rlim_t bytes, Signal signal = Signal::Ignored) : signal_(signal)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        if (signal_ == Signal::Ignored)
            previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        if (signal_ == Signal::Ignored)
            std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    Signal signal_;
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace pixadj::test
