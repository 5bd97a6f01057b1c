/*
 * Checks a defect list in place by comparing its entries pair by pair. sortDefectList brings it
 * into ascending positions and shrinks the count, applyAdjacencyRule sets the side flags, and
 * applyHv7Rule limits how many defects may crowd together. The adjacency rule looks only at
 * earlier entries, so it relies on the ascending order to find a left neighbour. A result of 1
 * means the list passed.
 */
#include "reference/ReferenceValidation.h"

#include <cstdlib>
#include <utility>

namespace pixadj::reference {

ResultCode ReferenceValidation::sortDefectList(uint32_t& count, DefectEntry* list)
{
    const uint32_t n = count;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            // The last of several equal positions survives: 5, 9, 5 keeps the second 5 and the 9.
            // Marked entries are not erased; they are sorted by REMOVED_POSITION and only left out
            // of the count.
            if (list[i].position == list[j].position)
                list[i].position = REMOVED_POSITION;
        }
    }
    for (uint32_t pass = 0; pass + 1 < n; ++pass) {
        for (uint32_t i = 0; i + 1 < n - pass; ++i) {
            if (list[i + 1].position < list[i].position)
                std::swap(list[i], list[i + 1]);
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (list[i].position != REMOVED_POSITION)
            ++kept;
    }
    count = kept;
    return 1;
}

ResultCode ReferenceValidation::applyAdjacencyRule(uint32_t count, DefectEntry* list, uint32_t xStart, uint32_t xEnd)
{
    if (count == 0)
        return 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t row = list[i].position / PIXELS_PER_LINE;
        const uint32_t column = list[i].position % PIXELS_PER_LINE;
        // Assigning here clears flags from an earlier run before a later entry adds to them.
        if (column == xStart || column == xStart + 1)
            list[i].flags = DEFECT_FLAG_LEFT;
        else if (column == xEnd || column == xEnd - 1)
            list[i].flags = DEFECT_FLAG_RIGHT;
        else
            list[i].flags = 0;
        for (uint32_t j = 0; j < i; ++j) {
            const uint32_t rowJ = list[j].position / PIXELS_PER_LINE;
            const uint32_t columnJ = list[j].position % PIXELS_PER_LINE;
            // For columns 0 and 1 the subtraction wraps to a huge value that matches no column.
            if (rowJ == row && columnJ == column - 2u) {
                // An entry on an edge, or one already paired, cannot take a left neighbour. Flags
                // set before the return remain in the list.
                if (list[i].flags & (DEFECT_FLAG_LEFT | DEFECT_FLAG_RIGHT))
                    return 17003;
                list[i].flags = DEFECT_FLAG_LEFT;
                // Added rather than assigned, so in columns 100, 102, 104 the middle entry ends up
                // with both flags.
                list[j].flags |= DEFECT_FLAG_RIGHT;
            }
        }
    }
    return 1;
}

ResultCode ReferenceValidation::applyHv7Rule(uint32_t count, const DefectEntry* list)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t counter = 0;
        const uint32_t row = list[i].position / PIXELS_PER_LINE;
        const uint32_t column = list[i].position % PIXELS_PER_LINE;
        for (uint32_t k = i + 1; k < count; ++k) {
            const uint32_t rowK = list[k].position / PIXELS_PER_LINE;
            const uint32_t columnK = list[k].position % PIXELS_PER_LINE;
            const int32_t difference = static_cast<int32_t>(columnK - column);
            // Counts same-parity columns at most 6 away on either side; the signed difference
            // makes this work for a smaller column too. Columns 10, 12, 14 pass, but adding 16
            // gives entry 10 a third neighbour and returns 17004.
            if (rowK == row && std::abs(difference) < 7 && ((columnK ^ column) & 1) == 0) {
                ++counter;
                if (counter > 2)
                    return 17004;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t counter = 0;
        const uint32_t row = list[i].position / PIXELS_PER_LINE;
        const uint32_t column = list[i].position % PIXELS_PER_LINE;
        for (uint32_t k = i + 1; k < count; ++k) {
            const uint32_t rowK = list[k].position / PIXELS_PER_LINE;
            const uint32_t columnK = list[k].position % PIXELS_PER_LINE;
            const int32_t difference = static_cast<int32_t>(rowK - row);
            // The same limit down a column: rows 20, 22, 24 and 26 in one column are refused.
            if (columnK == column && std::abs(difference) < 7 && ((rowK ^ row) & 1) == 0) {
                ++counter;
                if (counter > 2)
                    return 17004;
            }
        }
    }
    return 1;
}

} // namespace pixadj::reference
