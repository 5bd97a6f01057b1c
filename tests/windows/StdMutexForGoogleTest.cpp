/*
 * Implements the header's mutex as a critical section built in the object's own bytes, and its
 * polling pause as a sleep.
 */
#include "StdMutexForGoogleTest.h"

#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)

#include <windows.h>

namespace std {

namespace {

CRITICAL_SECTION* sectionIn(unsigned char* storage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

} // namespace

// The header sizes section_ without seeing CRITICAL_SECTION, so a mismatch must stop the build
// here.
static_assert(sizeof(CRITICAL_SECTION) == (sizeof(void*) == 4 ? 24 : 40));

mutex::mutex()
{
    InitializeCriticalSection(sectionIn(section_));
}

mutex::~mutex()
{
    DeleteCriticalSection(sectionIn(section_));
}

void mutex::lock()
{
    EnterCriticalSection(sectionIn(section_));
}

bool mutex::try_lock()
{
    return TryEnterCriticalSection(sectionIn(section_)) != 0;
}

void mutex::unlock()
{
    LeaveCriticalSection(sectionIn(section_));
}

void condition_variable::pause()
{
    Sleep(1);
}

} // namespace std

#endif
