#pragma once

#include <string>

namespace pixadj::test {

// A fresh directory of its own in the system's temporary directory, removed
// with everything in it when the object ends.
class TemporaryDirectory {
public:
    // prefix starts the directory's name; a random part follows.
    explicit TemporaryDirectory(const std::string& prefix);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }
    // A name inside it, with the system's separators.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

} // namespace pixadj::test
