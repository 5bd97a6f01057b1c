#include "support/FileSizeLimit.h"

#include <windows.h>

namespace pixadj::test {

namespace {

// Under Wine a Windows program is a Linux process: the limit is the same
// one as on Linux, set through Linux's own (i386) system calls. Their
// numbers and values are those of the kernel's i386 interface.
constexpr long PRLIMIT64 = 340;
constexpr long SIGNAL = 48;
constexpr long RLIMIT_FSIZE = 1;
constexpr long SIGXFSZ = 25;
constexpr uintptr_t SIG_IGNORE = 1;

long linuxCall(long number, long a, long b, long c = 0, long d = 0)
{
    long result = 0;
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d) : "memory");
    return result;
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    if (!underWine())
        return;
    uint64_t limit[2] = {};
    if (linuxCall(PRLIMIT64, 0, RLIMIT_FSIZE, 0, reinterpret_cast<long>(limit)) != 0)
        return;
    previous_[0] = limit[0];
    previous_[1] = limit[1];
    // Beyond the limit a write fails (Wine: a failed WriteFile), rather than
    // SIGXFSZ ending the process.
    previousHandler_ = static_cast<uintptr_t>(linuxCall(SIGNAL, SIGXFSZ, static_cast<long>(SIG_IGNORE)));
    limit[0] = bytes;
    applied_ = linuxCall(PRLIMIT64, 0, RLIMIT_FSIZE, reinterpret_cast<long>(limit)) == 0;
    if (!applied_)
        linuxCall(SIGNAL, SIGXFSZ, static_cast<long>(previousHandler_));
}

FileSizeLimit::~FileSizeLimit()
{
    if (!applied_)
        return;
    linuxCall(PRLIMIT64, 0, RLIMIT_FSIZE, reinterpret_cast<long>(previous_));
    linuxCall(SIGNAL, SIGXFSZ, static_cast<long>(previousHandler_));
}

} // namespace pixadj::test
