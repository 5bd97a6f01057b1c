#include "support/ProcessResources.h"

#include <vector>

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

namespace pixadj::test {

namespace {

// One handle of the system's list (SystemExtendedHandleInformation, 64).
struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTrace;
    USHORT objectType;
    ULONG attributes;
    ULONG reserved;
};

struct HandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};

constexpr ULONG SYSTEM_EXTENDED_HANDLE_INFORMATION = 64;
constexpr LONG STATUS_INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);

using QuerySystemInformation = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

} // namespace

// This process's entries in the system's handle list (GetProcessHandleCount
// answers 0 under Wine), semaphores left out: the statically linked C++
// runtime of each DLL makes one (libgcc's unwinder lock, made when the DLL's
// unwind tables are registered at its load) that it never closes, one more
// at every load of a library and none of its code's doing. The code of the
// module and the drivers makes no semaphore.
std::size_t ProcessResources::openHandles()
{
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    // The semaphore type's number, read from a semaphore of our own.
    HANDLE probe = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    std::vector<unsigned char> buffer(1 << 16);
    LONG status = 0;
    while ((status = query(SYSTEM_EXTENDED_HANDLE_INFORMATION, buffer.data(), static_cast<ULONG>(buffer.size()),
                           nullptr)) == STATUS_INFO_LENGTH_MISMATCH)
        buffer.resize(buffer.size() * 2);
    if (status != 0 || !probe) {
        if (probe)
            CloseHandle(probe);
        return 0;
    }
    const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
    const auto ours = [&](const HandleEntry& entry) { return entry.processId == GetCurrentProcessId(); };
    USHORT semaphore = 0;
    for (ULONG_PTR i = 0; i < list->count; ++i) {
        if (ours(list->entries[i]) && list->entries[i].handle == reinterpret_cast<ULONG_PTR>(probe))
            semaphore = list->entries[i].objectType;
    }
    CloseHandle(probe);
    std::size_t count = 0;
    for (ULONG_PTR i = 0; i < list->count; ++i)
        count += ours(list->entries[i]) && list->entries[i].objectType != semaphore;
    return count;
}

// The threads of this process in a snapshot of the system's.
std::size_t ProcessResources::threads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

uint64_t ProcessResources::residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

} // namespace pixadj::test
