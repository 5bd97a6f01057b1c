#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "defect/DefectEntry.h"

namespace pixadj {

// The pixel positions (y x 3904 + x) recorded so far, one bit per position
// of the 3904 x 2616 frame, so that a repeat is found in constant time. The
// bits live in words its owner allocated once (the engine's repeat block),
// so that a detection allocates nothing. Scans only meet positions of the
// frame; a position outside it is not kept and is never contained.
class PositionSet {
public:
    // Words that hold one bit for every position of the frame.
    static constexpr std::size_t WORDS = (std::size_t{PIXELS_PER_LINE} * SENSOR_LINES + 63) / 64;

    // words (borrowed, WORDS of them) start empty: they are cleared here.
    explicit PositionSet(std::span<uint64_t> words);

    void insert(uint32_t position);
    bool contains(uint32_t position) const;

private:
    std::span<uint64_t> words_;
};

} // namespace pixadj
