#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pixadj::test {

// The plant view's request parser on one request target from outside: ""
// when it was answered soundly (a refusal of one line with a 4xx status, or a
// request whose canonical form reads back as the same request), otherwise
// what was wrong. The fuzz target (tests/fuzz/ViewRequestFuzz.cpp) runs it on
// generated targets.
std::string checkViewRequest(std::span<const uint8_t> input);

// checkViewRequest on the kept inputs: the fuzz seeds
// (tests/fuzz/corpus/view-request/) and those of crashes fixed
// (tests/regressions/view-request/); each problem with its file.
std::vector<std::string> checkKeptViewRequests();

} // namespace pixadj::test
