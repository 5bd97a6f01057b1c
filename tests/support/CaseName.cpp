#include "support/CaseName.h"

#include <cctype>

namespace pixadj::test {

std::string caseName(std::string_view description)
{
    const auto alphanumeric = [](char character) { return std::isalnum(static_cast<unsigned char>(character)) != 0; };
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < description.size(); ++i) {
        const char character = description[i];
        if (character == '\'')
            continue;
        // A sign, not a dash: "-1" is "minus_1".
        const bool minus = character == '-' && i + 1 < description.size() &&
                           std::isdigit(static_cast<unsigned char>(description[i + 1])) &&
                           (i == 0 || !alphanumeric(description[i - 1]));
        if (!alphanumeric(character) && !minus) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        if (minus) {
            name += "minus";
            gap = true;
        } else {
            name += character;
        }
    }
    return name;
}

} // namespace pixadj::test
