#include "StationSettings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <type_traits>
#include <variant>
#include <vector>

#include <toml.hpp>

#include "sim/TomlText.h"

namespace pixadj::tool {

namespace {

using Field = std::variant<uint8_t AdjustmentParams::*, uint16_t AdjustmentParams::*, uint32_t AdjustmentParams::*,
                           double AdjustmentParams::*>;

struct NamedField {
    const char* key;
    Field field;
};

// Every field of the record a station sets; the host's text objects and the
// bytes the module does not read have no key.
const NamedField namedFields[] = {
    {"machineNumber", &AdjustmentParams::machineNumber},
    {"stepMask", &AdjustmentParams::stepMask},
    {"optionMask", &AdjustmentParams::optionMask},
    {"adjustKind", &AdjustmentParams::adjustKind},
    {"blackThresholdPercent", &AdjustmentParams::blackThresholdPercent},
    {"blackCheckPercent", &AdjustmentParams::blackCheckPercent},
    {"detectMaxCount", &AdjustmentParams::detectMaxCount},
    {"grLevelMax", &AdjustmentParams::grLevelMax},
    {"grLevelMin", &AdjustmentParams::grLevelMin},
    {"blackExposureCount", &AdjustmentParams::blackExposureCount},
    {"blackCheckEnable", &AdjustmentParams::blackCheckEnable},
    {"blackShutter", &AdjustmentParams::blackShutter},
    {"whiteAdjustLevel", &AdjustmentParams::whiteAdjustLevel},
    {"whiteCheckLevel", &AdjustmentParams::whiteCheckLevel},
    {"darkLevelLimit", &AdjustmentParams::darkLevelLimit},
    {"whiteExposureCount", &AdjustmentParams::whiteExposureCount},
    {"whiteCheckEnable", &AdjustmentParams::whiteCheckEnable},
    {"whiteShutter", &AdjustmentParams::whiteShutter},
};

const char* typeName(toml::value_t type)
{
    switch (type) {
    case toml::value_t::boolean:
        return "a boolean";
    case toml::value_t::integer:
        return "an integer";
    case toml::value_t::floating:
        return "a floating-point number";
    case toml::value_t::string:
        return "a string";
    case toml::value_t::array:
        return "an array";
    case toml::value_t::table:
        return "a table";
    case toml::value_t::empty:
        break;
    default:
        return "a date or time";
    }
    return "nothing";
}

// The value as the file writes it (0x18, 1_000): what a reader of the
// message looks for. Integers too large for the parser reach us clamped, so
// the number itself would mislead.
std::string writtenText(const toml::value& value)
{
    toml::source_location location = value.location();
    if (location.column() == 0 || location.column() > location.line_str().size())
        return value.is_floating() ? std::to_string(value.as_floating()) : std::to_string(value.as_integer());
    return location.line_str().substr(location.column() - 1, location.region());
}

// Stores value into the record's field; the problem, if any, in words.
template <typename Unsigned>
std::optional<std::string> assignUnsigned(Unsigned AdjustmentParams::*field, const toml::value& value,
                                          AdjustmentParams& params)
{
    if (!value.is_integer())
        return std::string("expected an integer, found ") + typeName(value.type());
    toml::integer number = value.as_integer();
    constexpr auto maximum = std::numeric_limits<Unsigned>::max();
    if (number < 0 || static_cast<unsigned long long>(number) > maximum)
        return writtenText(value) + " is out of range (0.." + std::to_string(maximum) + ")";
    params.*field = static_cast<Unsigned>(number);
    return std::nullopt;
}

// toml11 hands a float beyond a double's range (1e400) as the largest
// double and an integer beyond 64 bits as the largest integer, both finite:
// the text as written tells them from the largest numbers themselves.
bool beyondItsType(const toml::value& value)
{
    std::string digits;
    for (char c : writtenText(value)) {
        if (c != '_' && c != '+')
            digits += c;
    }
    const char* end = digits.data() + digits.size();
    if (value.is_floating()) {
        double number = 0.0;
        return std::from_chars(digits.data(), end, number).ec == std::errc::result_out_of_range &&
               std::abs(value.as_floating()) == std::numeric_limits<double>::max();
    }
    // Decimal integers only: 0x, 0o and 0b forms are read as the parser reads them.
    int64_t number = 0;
    return digits.find_first_of("xob") == std::string::npos &&
           std::from_chars(digits.data(), end, number).ec == std::errc::result_out_of_range;
}

std::optional<std::string> assignDouble(double AdjustmentParams::*field, const toml::value& value,
                                        AdjustmentParams& params)
{
    double number = 0.0;
    if (value.is_floating())
        number = value.as_floating();
    else if (value.is_integer())
        number = static_cast<double>(value.as_integer());
    else
        return std::string("expected a number, found ") + typeName(value.type());
    if (!std::isfinite(number))
        return std::string("expected a finite number, found ") + (std::isnan(number) ? "nan" : "inf");
    if (beyondItsType(value))
        return "expected a finite number, found " + writtenText(value) + ", beyond the range of a " +
               (value.is_floating() ? "double" : "64-bit integer");
    params.*field = number;
    return std::nullopt;
}

std::optional<std::string> assign(const Field& field, const toml::value& value, AdjustmentParams& params)
{
    return std::visit(
        [&](auto member) -> std::optional<std::string> {
            if constexpr (std::is_same_v<decltype(member), double AdjustmentParams::*>)
                return assignDouble(member, value, params);
            else
                return assignUnsigned(member, value, params);
        },
        field);
}

std::string firstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    const std::string prefix = "[error] ";
    if (line.compare(0, prefix.size(), prefix) == 0)
        line.erase(0, prefix.size());
    return line;
}

} // namespace

AdjustmentParams StationSettings::defaults()
{
    AdjustmentParams params{};
    params.machineNumber = 1;
    params.stepMask = 0;
    params.optionMask = 0;
    params.adjustKind = 0;
    params.blackThresholdPercent = 25.0;
    params.blackCheckPercent = 12.5;
    params.detectMaxCount = 2000;
    params.grLevelMax = 2500;
    params.grLevelMin = 1500;
    params.blackExposureCount = 2;
    params.blackCheckEnable = 1;
    params.blackShutter = 8000;
    params.whiteAdjustLevel = 200;
    params.whiteCheckLevel = 200;
    params.darkLevelLimit = 20;
    params.whiteExposureCount = 2;
    params.whiteCheckEnable = 1;
    params.whiteShutter = 1000000;
    return params;
}

std::optional<AdjustmentParams> StationSettings::parse(const std::string& text, const std::string& fileName,
                                                       std::string& error)
{
    if (const std::optional<ovxsim::TomlText::Problem> problem = ovxsim::TomlText::check(text)) {
        error = problem->line == 0 ? fileName + ": " + problem->what + ", more than a settings file holds"
                                   : fileName + ":" + std::to_string(problem->line) + ": " + problem->what;
        return std::nullopt;
    }
    toml::value document;
    try {
        std::istringstream input(text);
        document = toml::parse(input, fileName);
    } catch (const toml::exception& failure) {
        error = fileName + ":" + std::to_string(failure.location().line()) + ": " + firstLine(failure.what());
        return std::nullopt;
    } catch (const std::exception& failure) {
        error = fileName + ": " + firstLine(failure.what());
        return std::nullopt;
    }

    // Judged in the order of the file, so that the first fault is named.
    struct Entry {
        const std::string* key;
        const toml::value* value;
        uint32_t line;
    };
    std::vector<Entry> entries;
    for (const auto& [key, value] : document.as_table())
        entries.push_back({&key, &value, static_cast<uint32_t>(value.location().line())});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.line != b.line ? a.line < b.line : *a.key < *b.key; });

    AdjustmentParams params = defaults();
    for (const Entry& entry : entries) {
        std::string where = fileName + ":" + std::to_string(entry.line) + ": key '" + *entry.key + "': ";
        const auto* named = std::find_if(std::begin(namedFields), std::end(namedFields),
                                         [&](const NamedField& candidate) { return *entry.key == candidate.key; });
        if (named == std::end(namedFields)) {
            error = where + "unknown key (the keys are the field names of the settings record)";
            return std::nullopt;
        }
        if (std::optional<std::string> problem = assign(named->field, *entry.value, params)) {
            error = where + *problem;
            return std::nullopt;
        }
    }
    return params;
}

std::optional<AdjustmentParams> StationSettings::load(const std::string& path, std::string& error)
{
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) {
        error = path + ": cannot read the settings file: " + std::strerror(errno);
        return std::nullopt;
    }
    // One byte beyond the most a settings text may hold tells a longer file.
    std::string text;
    char buffer[4096];
    while (text.size() <= ovxsim::TomlText::MAX_BYTES && file.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (file.bad()) {
        error = path + ": cannot read the settings file: " + std::strerror(errno);
        return std::nullopt;
    }
    return parse(text, path, error);
}

} // namespace pixadj::tool
