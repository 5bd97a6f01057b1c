#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/SimDriverRig.h"

namespace pixadj::test {

// The module's camera link, opened on the simulated driver as a run opens it
// (reset, bind, find, open) and placed in AdjustmentState for the object's
// lifetime; closed and removed again at its end. Throws when it cannot be
// opened.
class LinkedCamera {
public:
    explicit LinkedCamera(const std::string& scenario = {});
    ~LinkedCamera();
    LinkedCamera(const LinkedCamera&) = delete;
    LinkedCamera& operator=(const LinkedCamera&) = delete;

    // Camera memory as it stands, read through the link.
    std::vector<uint8_t> read(uint8_t area, uint32_t address, uint32_t length) const;
    void write(uint8_t area, uint32_t address, const std::vector<uint8_t>& bytes) const;

    SimDriverRig rig;
};

} // namespace pixadj::test
