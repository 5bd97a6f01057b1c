#pragma once

#include <cstdint>

namespace pixadj {

class Clock;
class ProgressView;

// The Qt view is a plugin of its own (libpixadj-qt.so), so that the module
// links no toolkit: the view factory loads it only when the Qt view is
// chosen. The plugin exports one C function, named by QT_VIEW_PLUGIN_ENTRY,
// that returns this table. Plugin and module are built together from this
// tree, so the table hands C++ objects across; its version tells a plugin of
// another build, which the factory does not use.
struct QtViewPlugin {
    static constexpr uint32_t VERSION = 1;

    uint32_t version;
    // Whether a Qt window can be shown here (see qtDisplayAvailable()).
    bool (*displayAvailable)();
    // A new Qt view whose window timers run on clock (the module's); the
    // caller owns it.
    ProgressView* (*makeView)(Clock& clock);
};

using QtViewPluginEntry = const QtViewPlugin* (*)();

constexpr const char* QT_VIEW_PLUGIN_ENTRY = "pixadjQtViewPlugin";

} // namespace pixadj
