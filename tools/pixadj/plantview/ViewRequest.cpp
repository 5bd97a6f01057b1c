#include "plantview/ViewRequest.h"

#include <array>
#include <charconv>

namespace pixadj::view {

namespace {

enum Key : uint16_t {
    FROM = 1 << 0,
    TO = 1 << 1,
    TZ = 1 << 2,
    STATION = 1 << 3,
    CHART = 1 << 4,
    BASE_FROM = 1 << 5,
    BASE_TO = 1 << 6,
    RULES = 1 << 7,
    SERIAL = 1 << 8,
    RUN = 1 << 9,
    DIFF_FROM = 1 << 10,
    DIFF_TO = 1 << 11,
};

struct KeyName {
    Key key;
    std::string_view name;
};

// In the order of the canonical form.
constexpr std::array<KeyName, 12> KEYS = {{{FROM, "from"},
                                           {TO, "to"},
                                           {TZ, "tz"},
                                           {STATION, "station"},
                                           {CHART, "chart"},
                                           {BASE_FROM, "base_from"},
                                           {BASE_TO, "base_to"},
                                           {RULES, "rules"},
                                           {SERIAL, "serial"},
                                           {RUN, "run"},
                                           {DIFF_FROM, "a"},
                                           {DIFF_TO, "b"}}};

constexpr uint16_t WINDOW_KEYS = FROM | TO | TZ | STATION | BASE_FROM | BASE_TO;

struct Route {
    std::string_view path;
    ViewRequest::Kind kind;
    uint16_t keys;
};

constexpr std::array<Route, 5> ROUTES = {{
    {"/", ViewRequest::Kind::Page, WINDOW_KEYS | CHART | RULES | SERIAL | RUN | DIFF_FROM | DIFF_TO},
    {"/api/summary", ViewRequest::Kind::Summary, WINDOW_KEYS},
    {"/api/control", ViewRequest::Kind::Control, WINDOW_KEYS | CHART | RULES},
    {"/api/body", ViewRequest::Kind::Body, SERIAL | RUN},
    {"/api/events", ViewRequest::Kind::Events, 0},
}};

constexpr std::size_t LONGEST_TARGET = 4096;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX and '+' decoded; nothing for a broken escape.
std::optional<std::string> decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Well-formed UTF-8 without control characters.
bool isPlainText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x20 || lead == 0x7f)
            return false;
        std::size_t length = 1;
        uint32_t point = lead;
        if (lead >= 0x80) {
            if (lead >= 0xc2 && lead <= 0xdf) {
                length = 2;
                point = lead & 0x1f;
            } else if (lead >= 0xe0 && lead <= 0xef) {
                length = 3;
                point = lead & 0x0f;
            } else if (lead >= 0xf0 && lead <= 0xf4) {
                length = 4;
                point = lead & 0x07;
            } else {
                return false;
            }
            if (i + length > text.size())
                return false;
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xc0) != 0x80)
                    return false;
                point = (point << 6) | (next & 0x3f);
            }
            const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
            if (overlong || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff) || (point >= 0x80 && point < 0xa0))
                return false;
        }
        i += length;
    }
    return true;
}

// Decimal digits only, no sign, no leading zero, at most max.
std::optional<uint64_t> number(std::string_view text, uint64_t max)
{
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

std::string nameOf(Key key)
{
    for (const KeyName& k : KEYS) {
        if (k.key == key)
            return std::string(k.name);
    }
    return {};
}

ViewRefusal refused(std::string line, int status = 400)
{
    return {status, std::move(line)};
}

// Reads one key's value into the request; a refusal's line when it is not
// of the key's form.
std::optional<std::string> take(ViewRequest& request, Key key, const std::string& value, std::optional<ViewDay>& from,
                                std::optional<ViewDay>& to, std::optional<ViewDay>& baseFrom,
                                std::optional<ViewDay>& baseTo)
{
    const std::string name = nameOf(key);
    switch (key) {
    case FROM:
    case TO:
    case BASE_FROM:
    case BASE_TO: {
        const std::optional<ViewDay> day = ViewDay::parse(value);
        if (!day)
            return name + " takes a date from 1970 on, as 2024-01-31";
        (key == FROM ? from : key == TO ? to : key == BASE_FROM ? baseFrom : baseTo) = day;
        return std::nullopt;
    }
    case TZ:
        if (value == "utc")
            request.times = ViewRequest::Times::Utc;
        else if (value == "local")
            request.times = ViewRequest::Times::Local;
        else
            return "tz takes utc or local";
        return std::nullopt;
    case STATION:
        if (value == "all") {
            request.station.reset();
            return std::nullopt;
        }
        if (const std::optional<uint64_t> station = number(value, 255)) {
            request.station = static_cast<uint32_t>(*station);
            return std::nullopt;
        }
        return "station takes a station number from 0 to 255, or all";
    case CHART:
        if (value == "c")
            request.chart = ViewRequest::Chart::C;
        else if (value == "u")
            request.chart = ViewRequest::Chart::U;
        else
            return "chart takes c or u";
        return std::nullopt;
    case RULES: {
        uint8_t rules = 0;
        for (const char c : value) {
            const int bit = c - '1';
            if (bit < 0 || bit > 3 || (rules & (1u << bit)) != 0)
                return "rules takes the numbers of the rules, each once: 1234, 14 or nothing";
            rules = static_cast<uint8_t>(rules | (1u << bit));
        }
        request.rules = rules;
        return std::nullopt;
    }
    case SERIAL:
        if (value.empty() || value.size() > ViewRequest::LONGEST_SERIAL || !isPlainText(value))
            return "serial takes a text of 1 to " + std::to_string(ViewRequest::LONGEST_SERIAL) +
                   " bytes of UTF-8 without control characters";
        request.serial = value;
        return std::nullopt;
    case RUN:
    case DIFF_FROM:
    case DIFF_TO: {
        const std::optional<uint64_t> id = number(value, INT64_MAX);
        if (!id || *id == 0)
            return name + " takes a run's number";
        (key == RUN ? request.run : key == DIFF_FROM ? request.diffFrom : request.diffTo) = static_cast<int64_t>(*id);
        return std::nullopt;
    }
    }
    return name + " is not taken";
}

std::optional<std::string> range(std::optional<DayRange>& out, const std::optional<ViewDay>& from,
                                 const std::optional<ViewDay>& to, const char* fromName, const char* toName)
{
    if (!from && !to)
        return std::nullopt;
    if (!from || !to)
        return std::string(fromName) + " and " + toName + " go together";
    if (*from > *to)
        return std::string(fromName) + " is after " + toName;
    out = DayRange{*from, *to};
    if (out->length() > ViewRequest::LONGEST_WINDOW)
        return "a window of " + std::to_string(out->length()) + " days is longer than " +
               std::to_string(ViewRequest::LONGEST_WINDOW);
    return std::nullopt;
}

bool isAssetPath(std::string_view path)
{
    if (path.size() < 2 || path.size() > 64 || path[0] != '/' || path[1] == '.')
        return false;
    for (const char c : path.substr(1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

ParsedRequest parseViewRequest(std::string_view target)
{
    if (target.size() > LONGEST_TARGET)
        return refused("the request is longer than " + std::to_string(LONGEST_TARGET) + " bytes", 414);
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);

    ViewRequest request;
    uint16_t allowed = 0;
    bool routed = false;
    for (const Route& route : ROUTES) {
        if (path == route.path) {
            request.kind = route.kind;
            allowed = route.keys;
            routed = true;
        }
    }
    if (!routed) {
        if (!isAssetPath(path))
            return refused("no such page", 404);
        request.kind = ViewRequest::Kind::Asset;
        request.path = std::string(path);
    }
    if (mark != std::string_view::npos && query.empty())
        return refused("an empty query string");

    uint16_t seen = 0;
    std::optional<ViewDay> from, to, baseFrom, baseTo;
    for (std::size_t start = 0; start < query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        if (pair.empty())
            return refused("an empty parameter");
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            return refused("a parameter without a value: key=value");
        const std::optional<std::string> name = decoded(pair.substr(0, equals));
        const std::optional<std::string> value = decoded(pair.substr(equals + 1));
        if (!name || !value)
            return refused("a broken percent escape");
        const KeyName* key = nullptr;
        for (const KeyName& k : KEYS) {
            if (*name == k.name)
                key = &k;
        }
        if (!key || (allowed & key->key) == 0)
            return refused(isPlainText(*name) && name->size() <= 32 ? "the parameter '" + *name + "' is not taken here"
                                                                    : "a parameter that is not taken here");
        if ((seen & key->key) != 0)
            return refused("the parameter '" + *name + "' is given twice");
        seen = static_cast<uint16_t>(seen | key->key);
        if (const std::optional<std::string> wrong = take(request, key->key, *value, from, to, baseFrom, baseTo))
            return refused(*wrong);
        start = end + 1;
        if (end + 1 == query.size())
            return refused("an empty parameter");
    }
    if (const std::optional<std::string> wrong = range(request.window, from, to, "from", "to"))
        return refused(*wrong);
    if (const std::optional<std::string> wrong = range(request.baseline, baseFrom, baseTo, "base_from", "base_to"))
        return refused(*wrong);
    if (request.kind == ViewRequest::Kind::Body && request.serial.has_value() == request.run.has_value())
        return refused("a body is asked for by serial or by run, one of them");
    return request;
}

std::string ViewRequest::canonical() const
{
    std::string out;
    for (const Route& route : ROUTES) {
        if (route.kind == kind)
            out = std::string(route.path);
    }
    if (kind == Kind::Asset)
        out = path;
    char separator = '?';
    auto add = [&](std::string_view key, const std::string& value) {
        out += separator;
        out += key;
        out += '=';
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '_' || c == '.';
            if (plain) {
                out += c;
            } else {
                static constexpr char HEX[] = "0123456789ABCDEF";
                out += '%';
                out += HEX[byte >> 4];
                out += HEX[byte & 0x0f];
            }
        }
        separator = '&';
    };
    if (window) {
        add("from", window->from.text());
        add("to", window->to.text());
    }
    const bool windowed = kind == Kind::Page || kind == Kind::Summary || kind == Kind::Control;
    if (windowed) {
        add("tz", times == Times::Utc ? "utc" : "local");
        add("station", station ? std::to_string(*station) : "all");
    }
    if (kind == Kind::Page || kind == Kind::Control)
        add("chart", chart == Chart::C ? "c" : "u");
    if (baseline) {
        add("base_from", baseline->from.text());
        add("base_to", baseline->to.text());
    }
    if (kind == Kind::Page || kind == Kind::Control) {
        std::string digits;
        for (int bit = 0; bit < 4; ++bit) {
            if ((rules & (1u << bit)) != 0)
                digits += static_cast<char>('1' + bit);
        }
        add("rules", digits);
    }
    if (serial)
        add("serial", *serial);
    if (run)
        add("run", std::to_string(*run));
    if (diffFrom)
        add("a", std::to_string(*diffFrom));
    if (diffTo)
        add("b", std::to_string(*diffTo));
    return out;
}

} // namespace pixadj::view
