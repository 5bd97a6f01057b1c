#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixadj {

// Which journalled runs a history asks for; every field left empty takes
// all. Times are milliseconds since 1970 UTC, since inclusive, until
// exclusive.
struct HistoryFilter {
    std::optional<std::string> serial;
    std::optional<int64_t> sinceMs;
    std::optional<int64_t> untilMs;
    std::optional<uint32_t> station;
    bool failuresOnly = false;
    bool withDefects = true; // read each run's defect list too
};

} // namespace pixadj
