#pragma once

#include <string>

namespace pixadj {

// A line for whoever watches the module from outside its window, after
// "pixadj: ": on standard error, and on Windows in the debugger's output
// too, which a host without a console still has (platform/<os>/).
void writeDiagnostic(const std::string& text);

} // namespace pixadj
