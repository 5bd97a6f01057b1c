#pragma once

#include <string>

namespace ovxsim {

// The command trace: one line per driver command, appended to the file that
// PIXADJ_SIM_TRACE names (nothing without it). The file is opened and closed
// for every line, so that no descriptor stays open between commands.
class Trace {
public:
    static void append(const std::string& line);
};

} // namespace ovxsim
