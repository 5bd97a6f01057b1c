// Forced into every translation unit of GoogleTest and the test programs of
// the Windows tree (cmake/CrossGoogleTest.cmake).
//
// GCC 12 built with the win32 thread model (the toolchain of the shipped
// DLLs, which must load on Windows XP) has no std::mutex and no
// std::condition_variable, and GoogleTest's Windows port names both in its
// Notification class. Only GoogleTest's own tests use that class and our
// test programs run their cases on one thread, so the two are given here in
// the simplest form that works on every Windows: a critical section, and a
// wait that polls its condition.
#pragma once

#include <bits/c++config.h>

#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)

#include <mutex>

#include <windows.h>

namespace std {

class mutex {
public:
    mutex() { InitializeCriticalSection(&section_); }
    ~mutex() { DeleteCriticalSection(&section_); }
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

    void lock() { EnterCriticalSection(&section_); }
    bool try_lock() { return TryEnterCriticalSection(&section_) != 0; }
    void unlock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

class condition_variable {
public:
    void notify_one() {}
    void notify_all() {}

    template <typename Predicate>
    void wait(unique_lock<mutex>& lock, Predicate ready)
    {
        while (!ready()) {
            lock.unlock();
            Sleep(1);
            lock.lock();
        }
    }
};

} // namespace std

#endif
