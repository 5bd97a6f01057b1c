/*
 * Wraps the C environment calls; a name that is not set and one set to nothing both read as empty.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace pixadj {

std::string Environment::value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Environment::set(const char* name, const std::string& value)
{
    setenv(name, value.c_str(), 1);
}

void Environment::unset(const char* name)
{
    unsetenv(name);
}

} // namespace pixadj
