#include "support/EnvironmentValue.h"

#include "platform/Environment.h"

namespace pixadj::test {

EnvironmentValue::EnvironmentValue(std::string name, const char* value)
    : name_(std::move(name)), previous_(Environment::value(name_.c_str()))
{
    apply(name_, value);
}

EnvironmentValue::~EnvironmentValue()
{
    apply(name_, previous_.c_str());
}

void EnvironmentValue::apply(const std::string& name, const char* value)
{
    if (value && *value)
        Environment::set(name.c_str(), value);
    else
        Environment::unset(name.c_str());
}

} // namespace pixadj::test
