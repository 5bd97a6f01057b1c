#pragma once

#include <cstdint>

#include "plantview/ViewDay.h"

namespace pixadj::view {

// Days from..to, both included.
struct DayRange {
    ViewDay from;
    ViewDay to;

    [[nodiscard]] int32_t length() const { return to.days() - from.days() + 1; }
    bool operator==(const DayRange&) const = default;
};

} // namespace pixadj::view
