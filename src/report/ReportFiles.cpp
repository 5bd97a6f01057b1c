#include "report/ReportFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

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
    for (int n = 2; fs::exists(pathOf(directory) / pathOf(name), code); ++n) {
        name = stem + "-" + std::to_string(n);
        name += extension;
    }
    return textOf(pathOf(directory) / pathOf(name));
}

bool ReportFiles::writeAtomically(const std::string& path, std::string_view bytes, std::string& error)
{
    const fs::path target = pathOf(path);
    fs::path partial = target;
    partial += ".partial";
    std::error_code code;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot create " + textOf(partial);
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(partial, code);
            error = "cannot write " + textOf(partial) + " (" + std::to_string(bytes.size()) + " bytes)";
            return false;
        }
    }
    fs::rename(partial, target, code);
    if (code) {
        fs::remove(partial, code);
        error = "cannot rename " + textOf(partial) + " to " + path + ": " + code.message();
        return false;
    }
    return true;
}

void ReportFiles::noteFailure(const std::string& directory, const std::string& line)
{
    std::ofstream out(pathOf(directory) / ERROR_FILE, std::ios::binary | std::ios::app);
    out << line << '\n';
}

} // namespace pixadj
