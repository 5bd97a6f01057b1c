#include "defect/PositionSet.h"

#include "defect/DefectEntry.h"

namespace pixadj {

namespace {

constexpr uint32_t FRAME_POSITIONS = PIXELS_PER_LINE * SENSOR_LINES;

} // namespace

PositionSet::PositionSet() : words_((FRAME_POSITIONS + 63) / 64, 0)
{
}

void PositionSet::insert(uint32_t position)
{
    if (position < FRAME_POSITIONS)
        words_[position / 64] |= uint64_t{1} << (position % 64);
}

bool PositionSet::contains(uint32_t position) const
{
    return position < FRAME_POSITIONS && (words_[position / 64] >> (position % 64)) & 1;
}

} // namespace pixadj
