/*
 * Loads the Qt view library on demand and hands out its plugin table once the version matches. The
 * first success is kept for the life of the process, while a failure is not remembered, so the
 * next load tries again.
 */
#include "ui/linux/QtPluginLoader.h"

#include <cstdlib>

#include "platform/LibraryLoader.h"
#include "platform/NativeLibrary.h"
#include "platform/linux/ModuleFolders.h"
#include "platform/linux/ProcessSymbol.h"
#include "ui/qt/QtViewPlugin.h"

namespace pixadj {

namespace {

using QtVersionFunction = const char* (*)();

const QtViewPlugin*& loadedPlugin()
{
    static const QtViewPlugin* plugin = nullptr;
    return plugin;
}

} // namespace

int QtPluginLoader::builtMajor()
{
    return PIXADJ_QT_MAJOR;
}

std::string QtPluginLoader::runningVersion()
{
    // Looked up in the running process rather than linked, so this code needs no Qt itself;
    // without the symbol the result is empty.
    auto version = reinterpret_cast<QtVersionFunction>(processSymbol("qVersion"));
    const char* text = version ? version() : nullptr;
    return text ? text : "";
}

int QtPluginLoader::majorOf(const std::string& version)
{
    // Reads the leading digits only: "5.15.2" gives 5, and an empty version gives 0.
    return std::atoi(version.c_str());
}

const QtViewPlugin* QtPluginLoader::load(std::string& why)
{
    if (const QtViewPlugin* plugin = loadedPlugin())
        return plugin;
    const std::string directory = ModuleFolders::plugins();
    const std::string file = LibraryLoader::fileName("pixadj-qt");
    // Serves only the messages in why, which is left untouched on success.
    const std::string path = directory.empty() ? file : NativeLibrary::join(directory, file);
    LibraryLoader::Handle library = LibraryLoader::openFrom(directory, file);
    if (!library) {
        why = path + ": " + NativeLibrary::lastError();
        return nullptr;
    }
    auto entry = reinterpret_cast<QtViewPluginEntry>(LibraryLoader::symbol(library, QT_VIEW_PLUGIN_ENTRY));
    const QtViewPlugin* plugin = entry ? entry() : nullptr;
    // Left loaded even then: what it brought into the process cannot be
    // unloaded safely.
    if (!plugin || plugin->version != QtViewPlugin::VERSION) {
        why = path + ": not the Qt view of this build";
        return nullptr;
    }
    loadedPlugin() = plugin;
    return plugin;
}

} // namespace pixadj
