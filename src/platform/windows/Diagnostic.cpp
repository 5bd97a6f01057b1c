#include "platform/Diagnostic.h"

#include <cstdio>

#include <windows.h>

#include "platform/windows/Utf16.h"

namespace pixadj {

void writeDiagnostic(const std::string& text)
{
    const std::string line = "pixadj: " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    OutputDebugStringW(toUtf16(line).c_str());
}

} // namespace pixadj
