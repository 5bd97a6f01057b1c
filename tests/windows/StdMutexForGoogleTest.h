// Forced into every translation unit of GoogleTest and the test programs of
// the Windows tree (cmake/CrossGoogleTest.cmake).
//
// GCC 12 built with the win32 thread model (the toolchain of the shipped
// DLLs, which must load on Windows XP) has no std::mutex and no
// std::condition_variable, and GoogleTest's Windows port names both in its
// Notification class. Only GoogleTest's own tests use that class and our
// test programs run their cases on one thread, so the two are given here in
// the simplest form that works on every Windows: a critical section, and a
// wait that polls its condition. The test support's fake clock locks the
// mutex too, from the test and the simulated driver's threads.
// The system's calls stay in StdMutexForGoogleTest.cpp, built into
// GoogleTest, so that no test source sees <windows.h> and its macros.
#pragma once

#include <bits/c++config.h>

#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)

#include <mutex>

namespace std {

class mutex {
public:
    mutex();
    ~mutex();
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    // A CRITICAL_SECTION: six pointer-sized fields on 32-bit, 40 bytes on 64-bit.
    alignas(void*) unsigned char section_[sizeof(void*) == 4 ? 24 : 40];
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
            pause();
            lock.lock();
        }
    }

private:
    // Gives the other threads a millisecond.
    static void pause();
};

} // namespace std

#endif
