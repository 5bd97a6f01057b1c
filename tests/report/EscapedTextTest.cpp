// Texts from outside written out: stray bytes, and for printing control
// characters, as \xHH; well-formed UTF-8 as it is.
#include <gtest/gtest.h>

#include <string>

#include "report/EscapedText.h"
#include "support/CaseName.h"

namespace pixadj {
namespace {

struct EscapeCase {
    const char* name;
    std::string bytes;
    const char* utf8;      // EscapedText::utf8
    const char* printable; // EscapedText::printable
};

const EscapeCase CASES[] = {
    {"plain ASCII", "SIM00001", "SIM00001", "SIM00001"},
    {"Japanese", "\xe9\xbb\x92\xe7\x82\xb9", "\xe9\xbb\x92\xe7\x82\xb9", "\xe9\xbb\x92\xe7\x82\xb9"},
    {"a four-byte character", "\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
    {"a Latin-1 path", "/srv/rap\xe9/drivers", "/srv/rap\\xE9/drivers", "/srv/rap\\xE9/drivers"},
    {"a sequence cut short at the end", "ab\xe9\xbb", "ab\\xE9\\xBB", "ab\\xE9\\xBB"},
    {"a lone continuation byte", "\x80x", "\\x80x", "\\x80x"},
    {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF"},
    {"an overlong three-byte form", "\xe0\x80\xaf", "\\xE0\\x80\\xAF", "\\xE0\\x80\\xAF"},
    {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
    {"bytes that begin nothing", "\xff\xfe", "\\xFF\\xFE", "\\xFF\\xFE"},
    {"an escape sequence", "\x1b[2J\x1b]0;owned\x07", "\x1b[2J\x1b]0;owned\x07", "\\x1B[2J\\x1B]0;owned\\x07"},
    {"line ends and a tab", "a\r\nb\tc", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
    {"a NUL and DEL", std::string("a\0b\x7f", 4), "", "a\\x00b\\x7F"},
    {"a C1 control (CSI)",
     "\xc2\x9b"
     "2J",
     "\xc2\x9b"
     "2J",
     "\\xC2\\x9B2J"},
    {"the first character past C1", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
};

class EscapedTextCase : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedTextCase, EscapesWhatItMust)
{
    const EscapeCase& c = GetParam();
    // The NUL case has no C string for utf8(): it stays as it is.
    EXPECT_EQ(EscapedText::utf8(c.bytes), *c.utf8 ? std::string(c.utf8) : c.bytes);
    EXPECT_EQ(EscapedText::printable(c.bytes), c.printable);
    // isUtf8 tells the texts utf8() leaves as they are.
    EXPECT_EQ(EscapedText::isUtf8(c.bytes), EscapedText::utf8(c.bytes) == c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, EscapedTextCase, ::testing::ValuesIn(CASES), test::CaseName());

} // namespace
} // namespace pixadj
