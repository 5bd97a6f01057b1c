#pragma once

#include <cstdint>

namespace pixadj::test {

// Makes an allocation of the program fail on purpose: a program that uses
// this class gets a replaced operator new (every form that reports failure
// by throwing std::bad_alloc or by returning null; the aligned forms are left
// alone), which counts the allocations of every thread from arm() on and
// fails the chosen one. The module and the drivers a test loads with dlopen
// allocate through it as well. Disarmed, it only allocates.
class AllocationFailure {
public:
    // From now on the nth allocation (1-based) fails; with persistent, every
    // one from the nth on fails until disarm().
    static void arm(uint64_t nth, bool persistent = false);
    static void disarm();

    // The allocations since arm(), the failed ones included.
    static uint64_t counted();
    // Whether an allocation has failed since arm().
    static bool failed();
};

} // namespace pixadj::test
