#pragma once

#include <cstddef>
#include <cstdint>

namespace pixadj::test {

// What this process holds of the system, for the tests that check that
// nothing is left behind (support/<os>/ProcessResources.cpp).
class ProcessResources {
public:
    // Open file descriptors (Linux) or handles (Windows).
    static std::size_t openHandles();
    static std::size_t threads();
    // Memory of the process resident in RAM (Windows: its working set).
    static uint64_t residentBytes();
};

} // namespace pixadj::test
