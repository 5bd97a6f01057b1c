/*
 * Reads the process's own resource use from /proc/self, where a folder holds one entry per
 * descriptor or thread.
 */
#include "support/ProcessResources.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pixadj::test {

namespace {

// Counted with the directory's own descriptor open, so two counts compare alike.
std::size_t entriesOf(const char* folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

std::size_t ProcessResources::openHandles()
{
    return entriesOf("/proc/self/fd");
}

std::size_t ProcessResources::threads()
{
    return entriesOf("/proc/self/task");
}

uint64_t ProcessResources::residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    uint64_t resident = 0;
    // The second field of statm is the resident size in pages: 2500 pages of 4096 bytes give
    // 10240000. An unreadable file leaves 0.
    statm >> pages >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace pixadj::test
