#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "defect/DefectEntry.h"
#include "defect/DefectTableCodec.h"

namespace pixadj {

// The four lists of the defect table in section order (CH0 field 1, CH1
// field 1, CH0 field 2, CH1 field 2): the room of each and the number of
// entries it holds.
struct ChannelFieldLists {
    std::array<std::span<DefectEntry>, DefectTableCodec::SECTION_COUNT> room{};
    std::array<uint32_t, DefectTableCodec::SECTION_COUNT> counts{};

    // The entries held, as the table takes them.
    DefectTableCodec::SectionLists held() const
    {
        DefectTableCodec::SectionLists lists;
        for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k)
            lists[k] = room[k].first(counts[k]);
        return lists;
    }
};

} // namespace pixadj
