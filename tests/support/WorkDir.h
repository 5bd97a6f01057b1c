#pragma once

#include <string>

namespace pixadj::test {

// A fresh temporary directory made the current working directory for the
// object's lifetime (the module reads "STD.DAT" from there); removed after.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    // Copies examples/<name> of the source tree into the directory.
    void copyExample(const std::string& name) const;

private:
    std::string path_;
    std::string previous_;
};

} // namespace pixadj::test
