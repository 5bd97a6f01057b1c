#include "journal/view/HistoryTime.h"

#include <cstdio>
#include <regex>

#include "report/RunReport.h"

namespace pixadj {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool leap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

std::optional<int64_t> HistoryTime::parse(const std::string& text)
{
    static const std::regex form(R"((\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{3}))?)?Z?)?)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form))
        return std::nullopt;
    auto number = [&](int i) { return parts[i].matched ? std::stoll(parts[i].str()) : 0; };
    const int64_t year = number(1);
    const int64_t month = number(2);
    const int64_t day = number(3);
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > lengths[month - 1] + (month == 2 && leap(year) ? 1 : 0))
        return std::nullopt;
    if (number(4) > 23 || number(5) > 59 || number(6) > 59)
        return std::nullopt;
    const int64_t seconds = daysFromCivil(year, month, day) * 86400 + number(4) * 3600 + number(5) * 60 + number(6);
    return seconds * 1000 + number(7);
}

std::string HistoryTime::dayOf(int64_t millisecondsSinceEpoch)
{
    return RunReport::isoTime(millisecondsSinceEpoch).substr(0, 10);
}

} // namespace pixadj
