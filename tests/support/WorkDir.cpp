#include "support/WorkDir.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace pixadj::test {

WorkDir::WorkDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pixadj-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

WorkDir::~WorkDir()
{
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(path_, error);
}

void WorkDir::write(const std::string& name, const std::string& content) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << content;
}

void WorkDir::copyExample(const std::string& name) const
{
    std::filesystem::copy_file(std::string(PIXADJ_SOURCE_DIR) + "/examples/" + name, file(name),
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace pixadj::test
