#include "support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace pixadj::test {

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> persistentFailure{false};
std::atomic<uint64_t> failingAllocation{0};
std::atomic<uint64_t> allocations{0};
std::atomic<bool> anyFailed{false};

// Null when this allocation is the one to fail.
void* allocate(std::size_t size) noexcept
{
    if (armed.load()) {
        const uint64_t number = allocations.fetch_add(1) + 1;
        const uint64_t nth = failingAllocation.load();
        if (number == nth || (persistentFailure.load() && number > nth)) {
            anyFailed.store(true);
            return nullptr;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void AllocationFailure::arm(uint64_t nth, bool persistent)
{
    allocations.store(0);
    anyFailed.store(false);
    failingAllocation.store(nth);
    persistentFailure.store(persistent);
    armed.store(true);
}

void AllocationFailure::disarm()
{
    armed.store(false);
}

uint64_t AllocationFailure::counted()
{
    return allocations.load();
}

bool AllocationFailure::failed()
{
    return anyFailed.load();
}

} // namespace pixadj::test

// The replaced forms, and the deletes that go with them: every block comes
// from malloc, so that the sanitizers see matching pairs.
void* operator new(std::size_t size)
{
    if (void* block = pixadj::test::allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return pixadj::test::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return pixadj::test::allocate(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
