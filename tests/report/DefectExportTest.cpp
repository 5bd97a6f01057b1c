#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "report/view/DefectExport.h"
#include "support/CaseName.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

using nlohmann::json;

json pixel(uint32_t x, uint32_t y, uint16_t level, uint16_t reference, const char* kind, json exposure)
{
    return {{"x", x},
            {"y", y},
            {"level", level},
            {"reference", reference},
            {"percent", reference ? json(100.0 * level / reference) : json(nullptr)},
            {"channel", y < 1308 ? "CH0" : "CH1"},
            {"field", y % 2 + 1},
            {"flags", 0},
            {"kind", kind},
            {"exposure", exposure},
            {"fromCamera", std::string(kind) == "camera"}};
}

// Two compensations: the exports take the last one's list, the one the
// camera holds.
const json REPORT = {
    {"format", "pixadj-run-report/1"},
    {"compensations",
     {{{"kind", 1}, {"defects", {pixel(5, 6, 700, 2000, "dark", 0)}}},
      {{"kind", 2}, {"defects", {pixel(0, 0, 0, 0, "camera", nullptr), pixel(3903, 2615, 900, 0, "hot", 1)}}}}},
};

struct ExportCase {
    const char* name;
    DefectExport::Format format;
    const char* text;
};

const ExportCase CASES[] = {
    {"dcraw", DefectExport::Format::Dcraw, "0 0 0\n3903 2615 0\n"},
    {"rawtherapee", DefectExport::Format::RawTherapee, "0 0\n3903 2615\n"},
    {"csv", DefectExport::Format::Csv,
     "x,y,level,reference,percent,channel,field,flags,kind,exposure,fromCamera\n"
     "0,0,0,0,,CH0,1,0,camera,,true\n"
     "3903,2615,900,0,,CH1,2,0,hot,1,false\n"},
};

using DefectExportFormat = test::WithCase<::testing::Test, ExportCase>;

TEST_P(DefectExportFormat, WritesTheLastCompensationsList)
{
    const ExportCase& c = GetParam();
    EXPECT_EQ(DefectExport::formatOf(c.name), c.format);
    EXPECT_EQ(DefectExport::write(REPORT, c.format), c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, DefectExportFormat, ::testing::ValuesIn(CASES), test::CaseName());

TEST(DefectExportTest, CsvGivesThePercentWithOneDecimal)
{
    const json report = {{"compensations", {{{"defects", {pixel(5, 6, 767, 1024, "dark", 2)}}}}}};
    EXPECT_EQ(DefectExport::write(report, DefectExport::Format::Csv),
              "x,y,level,reference,percent,channel,field,flags,kind,exposure,fromCamera\n"
              "5,6,767,1024,74.9,CH0,1,0,dark,2,false\n");
}

TEST(DefectExportTest, CsvTextsAreWrittenAsFieldsAndNumbersAsNumbers)
{
    json defect = pixel(5, 6, 700, 2000, "=HYPERLINK(\"http://x\"),x\ny", 0);
    defect["channel"] = "@CH0";
    defect["field"] = -1;
    const json report = {{"compensations", {{{"defects", {defect}}}}}};
    EXPECT_EQ(DefectExport::write(report, DefectExport::Format::Csv),
              "x,y,level,reference,percent,channel,field,flags,kind,exposure,fromCamera\n"
              "5,6,700,2000,35.0,\"'@CH0\",-1,0,\"'=HYPERLINK(\"\"http://x\"\"),x\\x0Ay\",0,false\n");
}

struct WrongTypeCase {
    const char* name;
    const char* member;
    json value;
    const char* error;
};

const WrongTypeCase WRONG_TYPES[] = {
    {"a position as text", "x", "1000",
     "compensations[0].defects[0].x is a string, not a whole number from 0 to 4294967295"},
    {"a position beyond 32 bits", "y", 1e300,
     "compensations[0].defects[0].y is 1e+300, not a whole number from 0 to 4294967295"},
    {"a negative level", "level", -5,
     "compensations[0].defects[0].level is -5, not a whole number from 0 to 4294967295"},
    {"a fractional reference", "reference", 2.5, "compensations[0].defects[0].reference is 2.5, not a whole number"},
    {"a percent as an array", "percent", json::array({1}),
     "compensations[0].defects[0].percent is an array, not a finite number"},
    {"a kind as a number", "kind", 7, "compensations[0].defects[0].kind is 7, not a text"},
    {"fromCamera as a number", "fromCamera", 1, "compensations[0].defects[0].fromCamera is 1, not true or false"},
};

class ExportOfAWrongType : public ::testing::TestWithParam<WrongTypeCase> {};

TEST_P(ExportOfAWrongType, NamesTheValue)
{
    const WrongTypeCase& c = GetParam();
    json defect = pixel(5, 6, 700, 2000, "dark", 0);
    defect[c.member] = c.value;
    const json report = {{"compensations", {{{"defects", {defect}}}}}};
    try {
        (void)DefectExport::write(report, DefectExport::Format::Csv);
        ADD_FAILURE() << "no fault";
    } catch (const std::runtime_error& fault) {
        EXPECT_NE(std::string(fault.what()).find(c.error), std::string::npos) << fault.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Members, ExportOfAWrongType, ::testing::ValuesIn(WRONG_TYPES), test::CaseName());

TEST(DefectExportTest, AReportWithoutACompensationExportsNothing)
{
    const json report = {{"format", "pixadj-run-report/1"}, {"compensations", json::array()}};
    EXPECT_EQ(DefectExport::write(report, DefectExport::Format::Dcraw), "");
    EXPECT_FALSE(DefectExport::formatOf("dng").has_value());
}

} // namespace
} // namespace pixadj
