#pragma once

#include <string>

namespace ovxsim {

// The settings the driver reads from its process's environment (the
// scenario, the state file, the trace), as UTF-8 on every system; Windows
// keeps the environment in UTF-16.
class Environment {
public:
    // The value of a setting; empty when it is not set.
    [[nodiscard]] static std::string value(const char* name);
};

} // namespace ovxsim
