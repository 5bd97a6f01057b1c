#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixadj::view {

// A calendar day as the page names it, "2024-01-31": days since 1970-01-01.
class ViewDay {
public:
    ViewDay() = default;
    explicit ViewDay(int32_t daysSinceEpoch) : days_(daysSinceEpoch) {}

    // Exactly YYYY-MM-DD of a real date from 1970 to 9999; nothing otherwise.
    [[nodiscard]] static std::optional<ViewDay> parse(std::string_view text);
    // The day of a time in UTC.
    [[nodiscard]] static ViewDay ofUtcMs(int64_t millisecondsSinceEpoch);

    [[nodiscard]] int32_t days() const { return days_; }
    [[nodiscard]] std::string text() const;
    [[nodiscard]] ViewDay plus(int32_t days) const { return ViewDay(days_ + days); }

    auto operator<=>(const ViewDay&) const = default;

private:
    int32_t days_ = 0;
};

} // namespace pixadj::view
