#pragma once

#include <string>

#include "support/TemporaryDirectory.h"

namespace pixadj::test {

// A fresh temporary directory made the current working directory for the
// object's lifetime (the module reads "STD.DAT" from there); removed after.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return directory_.path(); }
    std::string file(const std::string& name) const { return directory_.file(name); }
    void write(const std::string& name, const std::string& content) const;
    // Copies examples/<name> of the source tree into the directory.
    void copyExample(const std::string& name) const;

private:
    TemporaryDirectory directory_;
    std::string previous_;
};

} // namespace pixadj::test
