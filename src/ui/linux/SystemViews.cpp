#include "ui/SystemViews.h"

#include <cstdio>

#include "ui/ConsoleProgressView.h"
#include "ui/ProgressView.h"
#ifdef PIXADJ_HAVE_QT
#include "ui/qt/QtViewMaker.h"
#endif

namespace pixadj {

namespace {

// The Qt window when this build has it and it can be shown here; null
// otherwise, with the reason on standard error when Qt was asked for.
std::unique_ptr<ProgressView> makeQtView(bool asked)
{
#ifdef PIXADJ_HAVE_QT
    if (qtDisplayAvailable())
        return makeQtProgressView();
    if (asked)
        std::fprintf(stderr, "pixadj: PIXADJ_UI=qt, but no display is available; using the console\n");
#else
    if (asked)
        std::fprintf(stderr, "pixadj: PIXADJ_UI=qt, but this build has no Qt; using the console\n");
#endif
    return nullptr;
}

} // namespace

std::unique_ptr<ProgressView> SystemViews::make(const std::string& kind)
{
    if (kind == "console")
        return std::make_unique<ConsoleProgressView>();
    if (!knows(kind))
        std::fprintf(stderr, "pixadj: unknown PIXADJ_UI '%s' (%s, recording); using auto\n", kind.c_str(), kinds());
    if (std::unique_ptr<ProgressView> view = makeQtView(kind == "qt"))
        return view;
    return std::make_unique<ConsoleProgressView>();
}

const char* SystemViews::kinds()
{
    return "auto, console, qt";
}

const char* SystemViews::automaticChoice()
{
    return "Qt when a display is available, else the terminal";
}

bool SystemViews::knows(const std::string& kind)
{
    return kind == "auto" || kind == "console" || kind == "qt";
}

} // namespace pixadj
