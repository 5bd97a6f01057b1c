#pragma once

#include <string>

namespace pixadj {

struct QtViewPlugin;

// Loads the Qt view plugin (libpixadj-qt.so in the module's plugins folder,
// see ModuleFolders) on first use and keeps it for the life of the process:
// Qt cannot be unloaded from a process safely.
class QtPluginLoader {
public:
    // The major version of the Qt the plugin is built with; 0 when this build
    // has no Qt view.
    static int builtMajor();

    // The version of the Qt the process runs already ("6.4.2", its
    // qVersion()); empty when no Qt is loaded.
    static std::string runningVersion();

    // The major version in a Qt version text ("6.4.2": 6); 0 when there is
    // none.
    static int majorOf(const std::string& version);

    // The plugin's table; null, with the reason in why, when the plugin is
    // missing, cannot be loaded or is of another build.
    static const QtViewPlugin* load(std::string& why);
};

} // namespace pixadj
