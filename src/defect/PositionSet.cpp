/*
 * Keeps one bit per frame position in the owner's words, clearing them on construction and
 * ignoring positions past the frame.
 */
#include "defect/PositionSet.h"

#include <algorithm>

namespace pixadj {

namespace {

constexpr uint32_t FRAME_POSITIONS = PIXELS_PER_LINE * SENSOR_LINES;

} // namespace

PositionSet::PositionSet(std::span<uint64_t> words) : words_(words.first(WORDS))
{
    std::fill(words_.begin(), words_.end(), 0);
}

void PositionSet::insert(uint32_t position)
{
    // Position 200 is bit 8 of word 3.
    if (position < FRAME_POSITIONS)
        words_[position / 64] |= uint64_t{1} << (position % 64);
}

bool PositionSet::contains(uint32_t position) const
{
    return position < FRAME_POSITIONS && (words_[position / 64] >> (position % 64)) & 1;
}

} // namespace pixadj
