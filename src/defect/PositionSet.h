#pragma once

#include <cstdint>
#include <vector>

namespace pixadj {

// The pixel positions (y x 3904 + x) recorded so far, one bit per position
// of the 3904 x 2616 frame, so that a repeat is found in constant time.
// Scans only meet positions of the frame; a position outside it is not kept
// and is never contained.
class PositionSet {
public:
    PositionSet();

    void insert(uint32_t position);
    bool contains(uint32_t position) const;

private:
    std::vector<uint64_t> words_;
};

} // namespace pixadj
