#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixadj::test {

// The bytes of a text of hexadecimal pairs separated by blanks ("80 30 E0 00").
std::vector<uint8_t> bytesOf(const std::string& hex);

} // namespace pixadj::test
