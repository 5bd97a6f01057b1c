#include "platform/Diagnostic.h"

#include <cstdio>

namespace pixadj {

void writeDiagnostic(const std::string& text)
{
    std::fprintf(stderr, "pixadj: %s\n", text.c_str());
}

} // namespace pixadj
