#pragma once

#include <string>

namespace pixadj::test {

// Why this process still makes files in a directory whose write permission
// has been taken away (std::filesystem::permissions), or empty when it
// cannot (support/<os>/WriteProtection.cpp).
std::string whyUnwritableDirectoriesTakeFiles();

} // namespace pixadj::test
