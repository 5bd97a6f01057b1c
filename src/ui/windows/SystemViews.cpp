#include "ui/SystemViews.h"

#include <cstdio>

#include "ui/ProgressView.h"
#include "ui/win32/Win32ProgressView.h"

namespace pixadj {

// The native dialog, template 138 of the module's resources.
std::unique_ptr<ProgressView> SystemViews::make(const std::string& kind)
{
    if (!knows(kind))
        std::fprintf(stderr, "pixadj: unknown PIXADJ_UI '%s' (%s, recording); using auto\n", kind.c_str(), kinds());
    return std::make_unique<Win32ProgressView>();
}

const char* SystemViews::kinds()
{
    return "auto, win32";
}

const char* SystemViews::automaticChoice()
{
    return "the native dialog";
}

bool SystemViews::knows(const std::string& kind)
{
    return kind == "auto" || kind == "win32";
}

} // namespace pixadj
