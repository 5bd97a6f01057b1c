#pragma once

#include <optional>
#include <string>

namespace pixadj::test {

// A folder of this machine that the system takes for another computer's
// share, with its name's separator at the end, or nothing (support/<os>/
// NetworkShareFolder.cpp). Windows: the network drive N: of the tests' Wine
// prefix (scripts/wine-prefix.sh). Linux: none, since mounting one needs a
// server.
std::optional<std::string> networkShareFolder();

} // namespace pixadj::test
