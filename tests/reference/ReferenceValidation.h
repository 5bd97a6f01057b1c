#pragma once

#include <cstdint>

#include "defect/DefectEntry.h"
#include "platform/ResultCode.h"

namespace pixadj::reference {

// The list checks exactly as defined, quadratic and slow: the oracle that the
// engine's fast versions are compared against.
class ReferenceValidation {
public:
    // Marks every entry that a later one repeats, then sorts with an exchange
    // of adjacent pairs; count becomes the number of unmarked entries.
    static ResultCode sortDefectList(uint32_t& count, DefectEntry* list);

    // Edge classification and the pair test over all earlier entries.
    static ResultCode applyAdjacencyRule(uint32_t count, DefectEntry* list, uint32_t xStart, uint32_t xEnd);

    // The horizontal and then the vertical counters over all later entries.
    static ResultCode applyHv7Rule(uint32_t count, const DefectEntry* list);
};

} // namespace pixadj::reference
