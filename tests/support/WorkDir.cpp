/*
 * Gives a test a temporary directory as its current one, fills it with written or copied files,
 * and on destruction makes the earlier directory current again.
 */
#include "support/WorkDir.h"

#include <filesystem>
#include <fstream>

namespace pixadj::test {

WorkDir::WorkDir() : directory_("pixadj-test-"), previous_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path());
}

// The previous directory is current again before the temporary one goes.
WorkDir::~WorkDir()
{
    std::error_code error;
    // With an error_code argument a failure is reported there instead of thrown out of a
    // destructor.
    std::filesystem::current_path(previous_, error);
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
