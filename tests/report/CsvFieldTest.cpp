// CSV fields as a spreadsheet opens them: quoted as RFC 4180 has it where
// they must be, never a live formula, always one row a line.
#include <gtest/gtest.h>

#include <string>

#include "report/view/CsvField.h"
#include "support/CaseName.h"

namespace pixadj {
namespace {

struct FieldCase {
    const char* name;
    std::string text;
    const char* field;
};

const FieldCase CASES[] = {
    {"a plain word", "dark", "dark"},
    {"an empty text", "", ""},
    {"a comma", "a,b", "\"a,b\""},
    {"a semicolon", "a;b", "\"a;b\""},
    {"quotes", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"an equals sign", "=1+2", "\"'=1+2\""},
    {"a hyperlink that breaks its row", "=HYPERLINK(\"http://x\"),x\ny", "\"'=HYPERLINK(\"\"http://x\"\"),x\\x0Ay\""},
    {"a DDE call", "=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
    {"a plus sign", "+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
    {"a minus sign before a formula", "-2+3", "\"'-2+3\""},
    {"an at sign", "@SUM(A1:A9)", "\"'@SUM(A1:A9)\""},
    {"a leading tab", "\t=1", "\\x09=1"},
    {"a leading carriage return", "\r=1", "\\x0D=1"},
    {"a negative number", "-12.5", "-12.5"},
    {"a negative whole number", "-7", "-7"},
    {"a minus sign alone", "-", "\"'-\""},
    {"a number with a sign and an exponent", "-1e5", "\"'-1e5\""},
    {"an escape sequence", "\x1b[31mred", "\\x1B[31mred"},
    {"a byte that is not UTF-8", "rap\xe9", "rap\\xE9"},
    {"an equals sign inside", "a=b", "a=b"},
};

class CsvFieldCase : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldCase, IsWrittenSafely)
{
    EXPECT_EQ(CsvField::of(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Texts, CsvFieldCase, ::testing::ValuesIn(CASES), test::CaseName());

} // namespace
} // namespace pixadj
