// The Qt view plugin's one export (see QtViewPlugin.h).
#include "ui/ProgressView.h"
#include "ui/qt/QtViewMaker.h"
#include "ui/qt/QtViewPlugin.h"

namespace {

pixadj::ProgressView* makeView(pixadj::Clock& clock)
{
    // release() hands ownership to the caller as a plain pointer.
    return pixadj::makeQtProgressView(clock).release();
}

const pixadj::QtViewPlugin PLUGIN = {pixadj::QtViewPlugin::VERSION, &pixadj::qtDisplayAvailable, &makeView};

} // namespace

// C linkage keeps the symbol unmangled, so its name must stay equal to QT_VIEW_PLUGIN_ENTRY.
extern "C" __attribute__((visibility("default"))) const pixadj::QtViewPlugin* pixadjQtViewPlugin()
{
    return &PLUGIN;
}
