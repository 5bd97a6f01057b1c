#include "defect/DefectAdjuster.h"

#include <algorithm>

namespace pixadj {

namespace {

// Same-colour neighbours lie two pixels apart; a window of less than seven
// holds the three that follow a defect.
constexpr uint32_t COLOUR_STEP = 2;
constexpr uint32_t RUN_LENGTH = 4;

uint32_t columnOf(uint32_t position)
{
    return position % PIXELS_PER_LINE;
}

bool listed(const DefectEntry* begin, const DefectEntry* end, uint64_t position)
{
    const DefectEntry* found = std::lower_bound(
        begin, end, position, [](const DefectEntry& entry, uint64_t value) { return entry.position < value; });
    return found != end && found->position == position;
}

} // namespace

// Of several entries with one position the last in list order survives with
// its own fields; the earlier ones are marked REMOVED_POSITION and, like any
// entry that already held that value, follow the survivors in list order.
// That is exactly how an exchange sort of adjacent pairs leaves the array.
// Sorting (position, index) keys finds the survivors in order; the run of
// equal positions ends with the last one in list order. The work space is the
// engine's: the keys live in its key block, one for each entry a list holds,
// and the records are gathered in scratchList, which serves the split only
// after the sort. A list longer than the engine's lists finds no work space
// and is left as it is, with 17008.
ResultCode DefectAdjuster::sortDefectList(uint32_t& count, DefectEntry* list)
{
    const uint32_t n = count;
    if (n > sortKeys_.size())
        return RESULT_PC_MEMORY_ERROR;
    uint64_t* const keys = sortKeys_.data();
    for (uint32_t i = 0; i < n; ++i)
        keys[i] = uint64_t{list[i].position} << 32 | i;
    std::sort(keys, keys + n);

    // The keys become, place by place, the index of the entry that goes
    // there: the survivors in position order (the repeats are marked in the
    // list meanwhile), then every marked entry in list order. Each key is
    // overwritten only after it has been read. The records are then gathered
    // in that order and copied back whole.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t position = static_cast<uint32_t>(keys[k] >> 32);
        const uint32_t index = static_cast<uint32_t>(keys[k]);
        const bool repeated = k + 1 < n && static_cast<uint32_t>(keys[k + 1] >> 32) == position;
        if (repeated)
            list[index].position = REMOVED_POSITION;
        else if (position != REMOVED_POSITION)
            keys[kept++] = index;
    }
    uint32_t place = kept;
    for (uint32_t i = 0; i < n; ++i) {
        if (list[i].position == REMOVED_POSITION)
            keys[place++] = i;
    }

    DefectEntry* const sorted = scratchList_.data();
    for (uint32_t k = 0; k < n; ++k)
        sorted[k] = list[keys[k]];
    std::copy(sorted, sorted + n, list);
    count = kept;
    return RESULT_OK;
}

// In a sorted list of distinct positions the entry two columns to the left in
// the same row, if listed, is at position - 2: one or two entries back (two
// when the column between them is listed too).
ResultCode DefectAdjuster::applyAdjacencyRule(uint32_t count, DefectEntry* list)
{
    for (uint32_t i = 0; i < count; ++i) {
        DefectEntry& entry = list[i];
        const uint32_t column = columnOf(entry.position);
        if (column == grid_.xStart || column == grid_.xStart + 1)
            entry.flags = DEFECT_FLAG_LEFT;
        else if (column == grid_.xEnd || column == grid_.xEnd - 1)
            entry.flags = DEFECT_FLAG_RIGHT;
        else
            entry.flags = 0;

        if (column < COLOUR_STEP)
            continue;
        const uint32_t leftPosition = entry.position - COLOUR_STEP;
        DefectEntry* left = nullptr;
        for (uint32_t back = 1; back <= COLOUR_STEP && back <= i; ++back) {
            if (list[i - back].position == leftPosition)
                left = &list[i - back];
        }
        if (!left)
            continue;
        if (entry.flags & (DEFECT_FLAG_LEFT | DEFECT_FLAG_RIGHT))
            return RESULT_DOUBLE_DATA_ERROR;
        entry.flags = DEFECT_FLAG_LEFT;
        left->flags |= DEFECT_FLAG_RIGHT;
    }
    return RESULT_OK;
}

// A run of four same-colour defects (c, c + 2, c + 4, c + 6 in one row, or
// r .. r + 6 in one column) is refused. In the sorted list the later entries
// within the window of an entry are exactly those further along its row or
// its column, so each entry looks up the three positions that would follow it.
ResultCode DefectAdjuster::applyHv7Rule(uint32_t count, DefectEntry* list)
{
    const DefectEntry* end = list + count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t column = columnOf(list[i].position);
        if (column + COLOUR_STEP * (RUN_LENGTH - 1) >= PIXELS_PER_LINE)
            continue;
        bool run = true;
        for (uint32_t step = 1; step < RUN_LENGTH && run; ++step)
            run = listed(list + i + 1, end, uint64_t{list[i].position} + uint64_t{COLOUR_STEP} * step);
        if (run)
            return RESULT_HV7_DATA_ERROR;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool run = true;
        for (uint32_t step = 1; step < RUN_LENGTH && run; ++step)
            run =
                listed(list + i + 1, end, uint64_t{list[i].position} + uint64_t{COLOUR_STEP} * step * PIXELS_PER_LINE);
        if (run)
            return RESULT_HV7_DATA_ERROR;
    }
    return RESULT_OK;
}

} // namespace pixadj
