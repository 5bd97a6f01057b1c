/*
 * Looks up an environment variable; an unset one reads as empty.
 */
#include "Environment.h"

#include <cstdlib>

namespace ovxsim {

std::string Environment::value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace ovxsim
