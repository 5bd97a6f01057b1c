#include "support/CaseName.h"

#include <cctype>

namespace pixadj::test {

std::string caseName(std::string_view description)
{
    std::string name;
    bool gap = false;
    for (char character : description) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\'')
            continue;
        if (!std::isalnum(byte)) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += character;
    }
    return name;
}

} // namespace pixadj::test
