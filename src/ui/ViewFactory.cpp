#include "ui/ViewFactory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/ConsoleProgressView.h"
#include "ui/ProgressView.h"
#include "ui/RecordingProgressView.h"
#ifdef PIXADJ_HAVE_QT
#include "ui/qt/QtViewMaker.h"
#endif

namespace pixadj {

namespace {

ViewFactory::Maker& installedMaker()
{
    static ViewFactory::Maker maker;
    return maker;
}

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

std::unique_ptr<ProgressView> makeFromEnvironment()
{
    const char* setting = std::getenv("PIXADJ_UI");
    std::string kind = setting && *setting ? setting : "auto";
    if (kind == "recording")
        return RecordingProgressView::fromEnvironment();
    if (kind == "console")
        return std::make_unique<ConsoleProgressView>();
    if (kind != "qt" && kind != "auto")
        std::fprintf(stderr, "pixadj: unknown PIXADJ_UI '%s' (auto, console, qt, recording); using auto\n",
                     kind.c_str());
    if (std::unique_ptr<ProgressView> view = makeQtView(kind == "qt"))
        return view;
    return std::make_unique<ConsoleProgressView>();
}

} // namespace

std::unique_ptr<ProgressView> ViewFactory::create()
{
    if (installedMaker())
        return installedMaker()();
    return makeFromEnvironment();
}

void ViewFactory::setMaker(Maker maker)
{
    installedMaker() = std::move(maker);
}

} // namespace pixadj
