/*
 * Turns the fixed-size text fields of a device information block into displayable strings.
 */
#include "camera/DeviceTexts.h"

#include <algorithm>
#include <cstring>

namespace pixadj {

namespace {

std::string printable(const char* field, std::size_t size)
{
    std::string text(field, strnlen(field, size));
    // A byte above 0x7F becomes '?' whether char is signed (negative, below 0x20) or unsigned
    // (above 0x7E).
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7E; }, '?');
    return text;
}

} // namespace

DeviceTexts DeviceTexts::of(const DeviceInformationBlock& information)
{
    return {printable(information.makerName, sizeof information.makerName),
            printable(information.model, sizeof information.model),
            printable(information.serial, sizeof information.serial)};
}

} // namespace pixadj
