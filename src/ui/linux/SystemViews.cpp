#include "ui/SystemViews.h"

#include <cstdio>

#include "platform/Clock.h"
#include "ui/ConsoleProgressView.h"
#include "ui/ProgressView.h"
#include "ui/linux/QtPlatformDisplay.h"
#include "ui/linux/QtPluginLoader.h"
#include "ui/qt/QtViewPlugin.h"

namespace pixadj {

namespace {

std::unique_ptr<ProgressView> noDisplay(bool asked)
{
    if (asked)
        std::fprintf(stderr, "pixadj: PIXADJ_UI=qt, but no display is available; using the console\n");
    return nullptr;
}

// The Qt window from its plugin when it can be shown here; null otherwise,
// with the reason on standard error when Qt was asked for. A host that runs a
// Qt of another major version is told so always: loading the plugin would put
// a second Qt into it. Nothing of Qt is loaded unless a window can show.
std::unique_ptr<ProgressView> makeQtView(bool asked)
{
    if (QtPluginLoader::builtMajor() == 0) {
        if (asked)
            std::fprintf(stderr, "pixadj: PIXADJ_UI=qt, but this build has no Qt; using the console\n");
        return nullptr;
    }
    const std::string running = QtPluginLoader::runningVersion();
    if (!running.empty() && QtPluginLoader::majorOf(running) != QtPluginLoader::builtMajor()) {
        std::fprintf(stderr, "pixadj: the host runs Qt %s, the Qt view needs Qt %d; using the console\n",
                     running.c_str(), QtPluginLoader::builtMajor());
        return nullptr;
    }
    // Without a Qt of the host's, the platform Qt would start must find its
    // display; with one, the plugin asks the host's application.
    if (running.empty() && !qtPlatformDisplayReachable())
        return noDisplay(asked);
    std::string why;
    const QtViewPlugin* plugin = QtPluginLoader::load(why);
    if (!plugin) {
        if (asked)
            std::fprintf(stderr, "pixadj: PIXADJ_UI=qt, but the Qt view cannot be loaded (%s); using the console\n",
                         why.c_str());
        return nullptr;
    }
    if (!plugin->displayAvailable())
        return noDisplay(asked);
    return std::unique_ptr<ProgressView>(plugin->makeView(Clock::current()));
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
