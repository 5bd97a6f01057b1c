#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <toml.hpp>

namespace ovxsim {

// Checks the values of a scenario's TOML tables one key at a time; the
// first problem met is written to error as "KEY (line N): WHAT", and every
// check returns false from then on for its caller to stop.
class TomlFieldReader {
public:
    explicit TomlFieldReader(std::string& error) : error_(error) {}

    static uint32_t lineOf(const toml::value& value);
    // The name messages give a key of a table: "prefix.name", or name alone
    // at the top level (an empty prefix).
    static std::string keyName(const std::string& prefix, const std::string& name);

    [[nodiscard]] bool fail(const std::string& key, const toml::value& value, const std::string& what);

    using KeyHandler = std::function<bool(const std::string& key, const toml::value& value)>;

    // Calls handlers[name] for every key of the table in the order the keys
    // stand in the file, so that the first problem reported is the first one
    // met; an unknown key fails. prefix + "." names the keys in messages.
    [[nodiscard]] bool forEachKey(const std::string& prefix, const toml::value& table,
                                  const std::map<std::string, KeyHandler>& handlers);

    [[nodiscard]] bool integer(const std::string& key, const toml::value& value, int64_t low, int64_t high,
                               int64_t& out);

    template <typename T>
    [[nodiscard]] bool unsignedValue(const std::string& key, const toml::value& value, int64_t low, int64_t high,
                                     T& out)
    {
        int64_t v = 0;
        if (!integer(key, value, low, high, v))
            return false;
        out = static_cast<T>(v);
        return true;
    }

    // An integer or a floating value within [low, high].
    [[nodiscard]] bool number(const std::string& key, const toml::value& value, double low, double high, double& out);

    [[nodiscard]] bool boolean(const std::string& key, const toml::value& value, bool& out);
    [[nodiscard]] bool table(const std::string& key, const toml::value& value);
    [[nodiscard]] bool array(const std::string& key, const toml::value& value);

private:
    std::string& error_;
};

} // namespace ovxsim
