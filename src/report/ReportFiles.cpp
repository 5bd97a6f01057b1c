#include "report/ReportFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/AppendedFile.h"

namespace pixadj {

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& text)
{
    return fs::u8path(text);
}

std::string textOf(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

bool ReportFiles::makeDirectory(const std::string& directory, std::string& error)
{
    std::error_code code;
    const fs::path path = pathOf(directory);
    if (fs::is_directory(path, code))
        return true;
    fs::create_directories(path, code);
    if (code) {
        error = "cannot make the directory " + directory + ": " + code.message();
        return false;
    }
    return true;
}

std::string ReportFiles::freeName(const std::string& directory, const std::string& stem, const std::string& extension)
{
    std::error_code code;
    std::string name = stem + extension;
    const auto taken = [&](const std::string& candidate) {
        return fs::exists(fs::symlink_status(pathOf(directory) / pathOf(candidate), code));
    };
    for (int n = 2; taken(name); ++n) {
        name = stem + "-" + std::to_string(n);
        name += extension;
    }
    return textOf(pathOf(directory) / pathOf(name));
}

void ReportFiles::noteFailure(const std::string& directory, const std::string& line)
{
    (void)AppendedFile::append(textOf(pathOf(directory) / ERROR_FILE), line + "\n");
}

} // namespace pixadj
