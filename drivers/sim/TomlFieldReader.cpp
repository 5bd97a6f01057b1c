/*
 * Checks parsed TOML values for type and range and turns a mismatch into a message with key and
 * line. forEachKey drives the work: it sorts a table's keys by line and passes each to its
 * handler, which can use the typed checks or call forEachKey again for a nested table. A false
 * result from a handler ends the walk and is passed up. Output values are assigned only once their
 * check has passed.
 */
#include "TomlFieldReader.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ovxsim {

namespace {

// A bound as the messages show it: no trailing zeros.
std::string format(double v)
{
    std::string s = std::to_string(v);
    // std::to_string gives six decimals: 0.500000 becomes 0.5, while 100.000000 becomes "100." and
    // loses its dot next.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

} // namespace

uint32_t TomlFieldReader::lineOf(const toml::value& value)
{
    return static_cast<uint32_t>(value.location().line());
}

std::string TomlFieldReader::keyName(const std::string& prefix, const std::string& name)
{
    if (prefix.empty())
        return name;
    std::string key = prefix;
    key += '.';
    key += name;
    return key;
}

// The result is false in every case, so a check can record its message and stop in one return
// statement.
bool TomlFieldReader::fail(const std::string& key, const toml::value& value, const std::string& what)
{
    error_ = key + " (line " + std::to_string(lineOf(value)) + "): " + what;
    return false;
}

bool TomlFieldReader::forEachKey(const std::string& prefix, const toml::value& table,
                                 const std::map<std::string, KeyHandler>& handlers)
{
    std::vector<std::pair<std::string, const toml::value*>> items;
    for (const auto& [name, item] : table.as_table())
        items.emplace_back(name, &item);
    // toml11 keeps a table in a hash map by default, whose order says nothing about the file's.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return lineOf(*a.second) < lineOf(*b.second); });
    for (const auto& [name, item] : items) {
        const std::string key = keyName(prefix, name);
        const auto handler = handlers.find(name);
        if (handler == handlers.end())
            return fail(key, *item, "unknown key");
        if (!handler->second(key, *item))
            return false;
    }
    return true;
}

bool TomlFieldReader::integer(const std::string& key, const toml::value& value, int64_t low, int64_t high, int64_t& out)
{
    if (!value.is_integer())
        return fail(key, value, "expected an integer");
    if (value.as_integer() < low || value.as_integer() > high)
        return fail(key, value, "out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    out = value.as_integer();
    return true;
}

bool TomlFieldReader::number(const std::string& key, const toml::value& value, double low, double high, double& out)
{
    if (!value.is_integer() && !value.is_floating())
        return fail(key, value, "expected a number");
    const double v = value.is_integer() ? static_cast<double>(value.as_integer()) : value.as_floating();
    // Written as a negated inside test so that TOML's nan, for which both comparisons are false,
    // is refused too.
    if (!(v >= low && v <= high))
        return fail(key, value, "out of range (" + format(low) + " to " + format(high) + ")");
    out = v;
    return true;
}

bool TomlFieldReader::boolean(const std::string& key, const toml::value& value, bool& out)
{
    if (!value.is_boolean())
        return fail(key, value, "expected true or false");
    out = value.as_boolean();
    return true;
}

bool TomlFieldReader::table(const std::string& key, const toml::value& value)
{
    // fail runs only on a wrong type, so a match leaves the error text alone.
    return value.is_table() || fail(key, value, "expected a table");
}

bool TomlFieldReader::array(const std::string& key, const toml::value& value)
{
    return value.is_array() || fail(key, value, "expected an array");
}

} // namespace ovxsim
