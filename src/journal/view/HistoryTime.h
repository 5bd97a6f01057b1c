#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixadj {

// The times pixadj history takes and shows, in UTC.
class HistoryTime {
public:
    // "2024-01-31" (its midnight), "2024-01-31T08:15", "2024-01-31T08:15:00"
    // or "2024-01-31T08:15:00.123Z" (the Z optional) as milliseconds since
    // 1970; nothing for anything else.
    static std::optional<int64_t> parse(const std::string& text);

    // The day of a time: "2024-01-31".
    static std::string dayOf(int64_t millisecondsSinceEpoch);
};

} // namespace pixadj
