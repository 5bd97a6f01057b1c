#pragma once

#include <string>

namespace pixadj::test {

// Whether a process has a file mapped whose path contains part, as its
// /proc/<process>/maps lists them: "self" this process, else a process id.
bool hasMapped(const std::string& part, const std::string& process = "self");

} // namespace pixadj::test
