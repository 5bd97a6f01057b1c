#pragma once

#include <string>

namespace pixadj::test {

// Sets an environment variable through the platform's Environment for the
// object's lifetime (null or empty unsets it); what it was before is put
// back at the end.
class EnvironmentValue {
public:
    EnvironmentValue(std::string name, const char* value);
    EnvironmentValue(std::string name, const std::string& value) : EnvironmentValue(std::move(name), value.c_str()) {}
    ~EnvironmentValue();
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    static void apply(const std::string& name, const char* value);

    std::string name_;
    std::string previous_; // empty: it was not set
};

} // namespace pixadj::test
