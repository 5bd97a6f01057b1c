/*
 * Builds each folder path from one root, chosen afresh on every call by looking at the disk.
 */
#include "platform/linux/ModuleFolders.h"

#include <sys/stat.h>

#include "platform/NativeLibrary.h"

namespace pixadj {

namespace {

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string below(const std::string& root, const std::string& path)
{
    // Joining an empty root would give "/plugins", a real absolute path, instead of the empty
    // answer for unknown.
    return root.empty() ? std::string() : NativeLibrary::join(root, path);
}

} // namespace

std::string ModuleFolders::rootFor(const std::string& moduleDirectory)
{
    if (moduleDirectory.empty())
        return {};
    const std::string installed = NativeLibrary::join(moduleDirectory, "pixadj");
    // The type matters, not just existence: a plain file named pixadj leaves the module's own
    // directory as the root.
    return isDirectory(installed) ? installed : moduleDirectory;
}

std::string ModuleFolders::root()
{
    return rootFor(NativeLibrary::moduleDirectory());
}

std::string ModuleFolders::drivers(const std::string& kind)
{
    return below(root(), "drivers/" + kind);
}

std::string ModuleFolders::plugins()
{
    return below(root(), "plugins");
}

} // namespace pixadj
