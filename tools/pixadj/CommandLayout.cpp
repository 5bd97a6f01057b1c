#include "CommandLayout.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "InstallLayout.h"
#include "defect/StandardFile.h"
#include "platform/NativeLibrary.h"

namespace pixadj::tool {

namespace {

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

// The resolved form of an existing directory, else the path as it is.
std::string resolvedOrAsIs(const std::string& path)
{
    std::string resolved = NativeLibrary::resolvedDirectory(path);
    return resolved.empty() ? path : resolved;
}

// The first of the directories that holds STD.DAT, else empty.
std::string holdingTheStandardFile(std::initializer_list<std::string> directories)
{
    for (const std::string& directory : directories) {
        if (!directory.empty() && exists(NativeLibrary::join(directory, STANDARD_FILE_NAME)))
            return directory;
    }
    return {};
}

} // namespace

const char* CommandLayout::moduleFile()
{
    return MODULE_FILE;
}

std::optional<CommandLayout> CommandLayout::find(const char* command)
{
    const std::string here = NativeLibrary::programDirectory();
    if (here.empty()) {
        std::fprintf(stderr, "%s: cannot tell where this command is installed\n", command);
        return std::nullopt;
    }
    if (exists(NativeLibrary::join(here, MODULE_FILE)))
        return CommandLayout{here, NativeLibrary::join(here, "drivers"),
                             holdingTheStandardFile({here, SOURCE_EXAMPLES_DIRECTORY})};
    return CommandLayout{
        resolvedOrAsIs(NativeLibrary::join(here, MODULE_DIRECTORY_FROM_COMMAND)),
        resolvedOrAsIs(NativeLibrary::join(here, DRIVERS_DIRECTORY_FROM_COMMAND)),
        holdingTheStandardFile({resolvedOrAsIs(NativeLibrary::join(here, EXAMPLES_DIRECTORY_FROM_COMMAND))})};
}

} // namespace pixadj::tool
