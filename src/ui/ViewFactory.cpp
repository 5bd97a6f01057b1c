/*
 * Picks the source of the next progress view: a maker installed by setMaker comes first, otherwise
 * PIXADJ_UI is read again on every create call.
 */
#include "ui/ViewFactory.h"

#include <string>

#include "platform/Environment.h"
#include "ui/ProgressView.h"
#include "ui/RecordingProgressView.h"
#include "ui/SystemViews.h"

namespace pixadj {

namespace {

// Built on first use, so setMaker works even during static initialization; it starts empty, which
// create takes as no maker.
ViewFactory::Maker& installedMaker()
{
    static ViewFactory::Maker maker;
    return maker;
}

std::unique_ptr<ProgressView> makeFromEnvironment()
{
    const std::string setting = Environment::value("PIXADJ_UI");
    const std::string kind = setting.empty() ? "auto" : setting;
    if (kind == "recording")
        return RecordingProgressView::fromEnvironment();
    return SystemViews::make(kind);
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
