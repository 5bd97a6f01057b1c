#include "plantview/ViewDay.h"

#include <chrono>
#include <cstdio>

namespace pixadj::view {

namespace {

std::optional<int> digits(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<ViewDay> ViewDay::parse(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const std::optional<int> year = digits(text.substr(0, 4));
    const std::optional<int> month = digits(text.substr(5, 2));
    const std::optional<int> day = digits(text.substr(8, 2));
    if (!year || !month || !day || *year < 1970)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok())
        return std::nullopt;
    return ViewDay(static_cast<int32_t>(std::chrono::sys_days(date).time_since_epoch().count()));
}

ViewDay ViewDay::ofUtcMs(int64_t millisecondsSinceEpoch)
{
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::milliseconds(millisecondsSinceEpoch));
    return ViewDay(static_cast<int32_t>(days.count()));
}

std::string ViewDay::text() const
{
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days_))};
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return out;
}

} // namespace pixadj::view
