#pragma once

#include <string>

namespace pixadj {

// The process environment, UTF-8 on every system (Windows keeps it in
// UTF-16).
class Environment {
public:
    // The value of a setting; empty when it is not set.
    static std::string value(const char* name);

    // Sets a setting for this process and what it loads.
    static void set(const char* name, const std::string& value);

    // Removes a setting from this process and what it loads.
    static void unset(const char* name);
};

} // namespace pixadj
