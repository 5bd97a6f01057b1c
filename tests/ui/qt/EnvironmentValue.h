/*
 * Overrides one environment variable for a scope: the constructor saves the old value and the
 * destructor puts it back, or unsets the variable if there was none.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace pixadj::test {

// Sets an environment variable for the object's life (unset for null).
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name)
    {
        // Copied into a string, since setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            previous_ = old;
        set(value);
    }
    ~EnvironmentValue() { set(previous_ ? previous_->c_str() : nullptr); }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    void set(const char* value)
    {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace pixadj::test
