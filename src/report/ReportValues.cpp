#include "report/ReportValues.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace pixadj {

namespace {

using nlohmann::json;

const json& emptyObject()
{
    static const json empty = json::object();
    return empty;
}

// What a value is, as a fault names it: its number itself, else its type.
std::string describe(const json& value)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        return "a number beyond a double's range";
    if (value.is_number())
        return value.dump();
    if (value.is_boolean())
        return "a boolean";
    if (value.is_string())
        return "a string";
    if (value.is_array())
        return "an array";
    if (value.is_object())
        return "an object";
    return "null";
}

// The value as a whole number within [low, high], or nothing.
std::optional<int64_t> wholeWithin(const json& value, int64_t low, int64_t high)
{
    if (value.is_number_unsigned()) {
        const uint64_t n = value.get<uint64_t>();
        if (n <= static_cast<uint64_t>(high) && static_cast<int64_t>(n) >= low)
            return static_cast<int64_t>(n);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const int64_t n = value.get<int64_t>();
        return n >= low && n <= high ? std::optional<int64_t>(n) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double n = value.get<double>();
        // A whole number written with a fraction (1000.0) is still one.
        if (std::isfinite(n) && n == std::floor(n) && n >= static_cast<double>(low) && n <= static_cast<double>(high))
            return static_cast<int64_t>(n);
    }
    return std::nullopt;
}

constexpr int64_t COUNT_MAX = std::numeric_limits<uint32_t>::max();
constexpr const char* A_COUNT = "a whole number from 0 to 4294967295";

} // namespace

ReportValues::ReportValues(const json& object, std::string where)
    : object_(object.is_null() ? emptyObject() : object), where_(std::move(where))
{
    if (!object_.is_object())
        throw std::runtime_error(where_ + " is " + describe(object_) + ", not an object");
}

const json* ReportValues::member(const char* key) const
{
    const auto found = object_.find(key);
    return found == object_.end() || found->is_null() ? nullptr : &*found;
}

void ReportValues::wrongType(const char* key, const json& value, const char* wanted) const
{
    throw std::runtime_error(where_ + "." + key + " is " + describe(value) + ", not " + wanted);
}

uint32_t ReportValues::count(const char* key, uint32_t fallback) const
{
    return optionalCount(key).value_or(fallback);
}

std::optional<uint32_t> ReportValues::optionalCount(const char* key) const
{
    const json* value = member(key);
    if (!value)
        return std::nullopt;
    const std::optional<int64_t> n = wholeWithin(*value, 0, COUNT_MAX);
    if (!n)
        wrongType(key, *value, A_COUNT);
    return static_cast<uint32_t>(*n);
}

int32_t ReportValues::integer(const char* key, int32_t fallback) const
{
    const json* value = member(key);
    if (!value)
        return fallback;
    const std::optional<int64_t> n =
        wholeWithin(*value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!n)
        wrongType(key, *value, "a whole number of 32 bits");
    return static_cast<int32_t>(*n);
}

std::optional<double> ReportValues::number(const char* key) const
{
    const json* value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number() || !std::isfinite(value->get<double>()))
        wrongType(key, *value, "a finite number");
    return value->get<double>();
}

std::string ReportValues::text(const char* key, const std::string& fallback) const
{
    const json* value = member(key);
    if (!value)
        return fallback;
    if (!value->is_string())
        wrongType(key, *value, "a text");
    return value->get<std::string>();
}

bool ReportValues::flag(const char* key, bool fallback) const
{
    const json* value = member(key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        wrongType(key, *value, "true or false");
    return value->get<bool>();
}

ReportValues ReportValues::object(const char* key) const
{
    const json* value = member(key);
    return ReportValues(value ? *value : emptyObject(), where_ + "." + key);
}

const json& ReportValues::array(const char* key) const
{
    static const json none = json::array();
    const json* value = member(key);
    if (value && !value->is_array())
        wrongType(key, *value, "an array");
    return value ? *value : none;
}

std::vector<ReportValues> ReportValues::objects(const char* key) const
{
    const json& list = array(key);
    std::vector<ReportValues> objects;
    objects.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        objects.emplace_back(list[i], where_ + "." + key + "[" + std::to_string(i) + "]");
    return objects;
}

std::vector<uint32_t> ReportValues::counts(const char* key) const
{
    const json& list = array(key);
    std::vector<uint32_t> counts;
    counts.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::optional<int64_t> n = wholeWithin(list[i], 0, COUNT_MAX);
        if (!n)
            wrongType((std::string(key) + "[" + std::to_string(i) + "]").c_str(), list[i], A_COUNT);
        counts.push_back(static_cast<uint32_t>(*n));
    }
    return counts;
}

} // namespace pixadj
