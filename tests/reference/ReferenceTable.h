#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "defect/DefectEntry.h"

namespace pixadj::reference {

// The defect table as defined, written plainly from its description: the
// oracle for the engine's split, encoder and read-back.
class ReferenceTable {
public:
    using Lists = std::array<std::vector<DefectEntry>, 4>;

    // The four lists in section order (CH0 field 1, CH1 field 1, CH0 field 2,
    // CH1 field 2); the CH1 lists sorted by an exchange sort into rows
    // descending, columns ascending.
    static Lists splitDefectList(const DefectEntry* list, uint32_t count);

    // floor((r + 84) / 2) + 1 for CH0, floor((2698 - r) / 2) + 1 + (r mod 2) for CH1.
    static uint16_t readoutLine(uint32_t row);

    // The whole table, its L bytes.
    static std::vector<uint8_t> encodeTable(const Lists& lists);

    // The positions a well-formed table lists, read with 16-bit arithmetic and
    // the row carried from section to section.
    static std::vector<uint32_t> readTable(const std::vector<uint8_t>& table);
};

} // namespace pixadj::reference
