#include "report/EscapedText.h"

#include <cstdint>

namespace pixadj {

namespace {

bool within(uint8_t byte, uint8_t low, uint8_t high)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence that text begins with (the
// table of the Unicode standard's chapter 3), 0 when its first byte begins
// none.
std::size_t sequenceLength(std::string_view text)
{
    const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{0}; };
    const uint8_t first = at(0);
    if (first < 0x80)
        return 1;
    uint8_t secondLow = 0x80;
    uint8_t secondHigh = 0xBF;
    std::size_t length = 0;
    if (within(first, 0xC2, 0xDF)) {
        length = 2;
    } else if (within(first, 0xE0, 0xEF)) {
        length = 3;
        if (first == 0xE0)
            secondLow = 0xA0;
        else if (first == 0xED)
            secondHigh = 0x9F;
    } else if (within(first, 0xF0, 0xF4)) {
        length = 4;
        if (first == 0xF0)
            secondLow = 0x90;
        else if (first == 0xF4)
            secondHigh = 0x8F;
    } else {
        return 0;
    }
    if (!within(at(1), secondLow, secondHigh))
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!within(at(i), 0x80, 0xBF))
            return 0;
    }
    return length;
}

void appendEscaped(std::string& out, std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
}

// A control character: C0, DEL, or C1 (U+0080 to U+009F, two bytes).
bool isControl(std::string_view sequence)
{
    const auto first = static_cast<uint8_t>(sequence[0]);
    if (sequence.size() == 1)
        return first < 0x20 || first == 0x7F;
    return sequence.size() == 2 && first == 0xC2 && static_cast<uint8_t>(sequence[1]) < 0xA0;
}

std::string escaped(std::string_view bytes, bool controls)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes.substr(at));
        if (length == 0) {
            appendEscaped(out, bytes.substr(at, 1));
            ++at;
            continue;
        }
        const std::string_view sequence = bytes.substr(at, length);
        if (controls && isControl(sequence))
            appendEscaped(out, sequence);
        else
            out += sequence;
        at += length;
    }
    return out;
}

} // namespace

std::string EscapedText::utf8(std::string_view bytes)
{
    return escaped(bytes, false);
}

bool EscapedText::isUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes.substr(at));
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string EscapedText::printable(std::string_view bytes)
{
    return escaped(bytes, true);
}

} // namespace pixadj
