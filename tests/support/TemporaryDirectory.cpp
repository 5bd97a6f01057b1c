/*
 * Creates a randomly named directory and deletes it with its contents on destruction.
 */
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace pixadj::test {

// As mkdtemp makes it: a new name is tried until the directory is new.
TemporaryDirectory::TemporaryDirectory(const std::string& prefix)
{
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // The upper bound is inclusive and sizeof counts the terminating zero: 36 characters give a
    // sizeof of 37 and indices 0 to 35.
    std::uniform_int_distribution<std::size_t> letter(0, sizeof LETTERS - 2);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += LETTERS[letter(random)];
        // False means that the directory already exists, so another name is tried; other errors
        // throw at once.
        if (std::filesystem::create_directory(base / name)) {
            path_ = (base / name).string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory could be made in " + base.string());
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error code keeps a failed removal from throwing out of the destructor, which would end
    // the program.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string TemporaryDirectory::file(const std::string& name) const
{
    return (std::filesystem::path(path_) / name).make_preferred().string();
}

} // namespace pixadj::test
