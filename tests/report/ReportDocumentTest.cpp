// Reading a run report back: the largest report a run writes is within the
// reader's limits, and a file beyond them, or one that is no run report, is
// refused with its reason before it can cost memory or stack.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "camera/RunRecord.h"
#include "defect/DefectCollector.h"
#include "defect/DefectTableCodec.h"
#include "report/RunReport.h"
#include "report/view/ReportDocument.h"
#include "support/CaseName.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

// The most defects a list of a run at detectMaxCount 65535 holds, and the
// longest numbers each of their fields can have.
constexpr uint32_t FULL_LIST = 65535 + 83;

RecordedPixel widestPixel(uint32_t i)
{
    return RecordedPixel{3903 - i % 1000, 2615 - i % 1000, 4095, 4095, 3, 255, false};
}

// A run of both compensations with every list full, every table of the
// largest size, the most exposures and a log line for every pixel.
RunRecord largestRun()
{
    RunRecord record;
    record.ran = true;
    record.device = {std::string(260, 'd'), true, true, "OVXIM", std::string(64, 'm'), std::string(64, 's')};
    for (uint8_t kind : {1, 2}) {
        RecordedCompensation c;
        c.kind = kind;
        c.area = {true, 0, 3903, 0, 2615, std::vector<uint16_t>(10, 390), std::vector<uint16_t>(10, 261)};
        for (int stage = 0; stage < 12; ++stage)
            c.stages.push_back({std::string(40, 'n'), 1700000000000, 123456.789, 17008});
        c.exposures.assign(256, RecordedExposure{"detection", 4294967295u, 17008, {40950, 40950, 40950, 40950}});
        for (uint32_t i = 0; i < FULL_LIST; ++i) {
            c.defects.push_back(widestPixel(i));
            c.check.failed.push_back(widestPixel(i));
            record.logText +=
                DefectCollector::formatLine(DefectCollector::LineStyle::Deviation, i, 3903, 2615, 4095, 1) +
                DefectCollector::formatLine(DefectCollector::LineStyle::Deviation, i, 3903, 2615, 4095, 1);
        }
        RecordedCompensation::Table table;
        table.bytes.assign(DefectTableCodec::TABLE_MAX_BYTES, 0xAB);
        c.tables.assign(2, table);
        c.check.ran = true;
        record.compensations.push_back(std::move(c));
    }
    return record;
}

// One for each array and object, one for each other value.
std::size_t valuesOf(const nlohmann::json& value)
{
    std::size_t values = 1;
    if (value.is_structured()) {
        for (const nlohmann::json& inside : value)
            values += valuesOf(inside);
    }
    return values;
}

TEST(ReportDocumentTest, TheLargestReportOfARunIsWithinTheLimits)
{
    const nlohmann::json report = RunReport::toJson(largestRun());
    const std::size_t values = valuesOf(report);
    std::cout << "the largest report a run writes: " << values << " values, the limit " << ReportDocument::MAX_VALUES
              << "\n";
    EXPECT_LT(values + values / 4, ReportDocument::MAX_VALUES);
    const std::size_t size = RunReport::toText(report).size();
    RecordProperty("largest_report_bytes", std::to_string(size));
    std::cout << "the largest report a run writes: " << size << " bytes, the limit " << ReportDocument::MAX_BYTES
              << "\n";
    // With room to spare: a quarter more would still be read.
    EXPECT_LT(size + size / 4, ReportDocument::MAX_BYTES);
}

TEST(ReportDocumentTest, AReportOfEveryKindOfListIsRead)
{
    RunRecord record;
    record.ran = true;
    RecordedCompensation c;
    c.kind = 1;
    c.area = {true, 0, 3903, 0, 2615, {3904}, {2616}};
    c.defects.push_back(widestPixel(0));
    c.check.ran = true;
    c.check.failed.push_back(widestPixel(1));
    c.tables.push_back({{1, 2}, {1, 0, 0, 0}, RESULT_OK});
    record.compensations.push_back(c);
    std::string error;
    const auto document = ReportDocument::parse(RunReport::toText(RunReport::toJson(record)), error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ((*document)["compensations"][0]["releaseCheck"]["failed"][0]["x"], 3902);
}

struct RefusalCase {
    const char* name;
    std::string text;
    const char* error;
};

std::string nested(std::size_t depth, const std::string& inside)
{
    return R"({"format": "pixadj-run-report/1", "device": {"serial": )" + std::string(depth, '[') + inside +
           std::string(depth, ']') + "}}";
}

const RefusalCase REFUSALS[] = {
    {"a format of another type", R"({"format": 5})",
     "is no run report (its \"format\" is not \"pixadj-run-report/1\")"},
    {"no format", R"({"device": {}})", "is no run report (its \"format\" is not \"pixadj-run-report/1\")"},
    {"an array", R"([{"format": "pixadj-run-report/1"}])", "is no run report"},
    {"not JSON", "{\"format\": ", "is not JSON"},
    {"invalid UTF-8 in a text", "{\"format\": \"pixadj-run-report/1\", \"log\": \"\xe9\"}", "is not JSON"},
    {"nested a level too deep", nested(31, ""), "is nested deeper than 32 levels, more than any run report"},
    {"nested 100000 levels deep", nested(100000, ""), "is nested deeper than 32 levels"},
    {"more values than the limit",
     R"({"format": "pixadj-run-report/1", "x": [)" + std::string(ReportDocument::MAX_VALUES, ',') + "]}",
     "holds more than 4194304 values, more than any run report"},
    {"unclosed nesting", R"({"format": "pixadj-run-report/1", "x": )" + std::string(100000, '{'),
     "is nested deeper than 32 levels"},
};

class ReportRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReportRefusal, NamesTheReason)
{
    const RefusalCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(ReportDocument::parse(c.text, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Files, ReportRefusal, ::testing::ValuesIn(REFUSALS), test::CaseName());

TEST(ReportDocumentTest, AFileLargerThanTheLimitIsRefusedUnread)
{
    test::WorkDir dir;
    dir.write("large.json", R"({"format": "pixadj-run-report/1"})");
    // Sparse where the file system can: the size refuses it, never its bytes.
    std::filesystem::resize_file(dir.file("large.json"), ReportDocument::MAX_BYTES + 1);
    std::string error;
    EXPECT_FALSE(ReportDocument::load(dir.file("large.json"), error));
    EXPECT_EQ(error, "is larger than 134217728 bytes, more than any run report");
}

TEST(ReportDocumentTest, BracketsInsideTextsAreNoNesting)
{
    // Thirty levels, and texts full of brackets and escaped quotes.
    const std::string text = nested(30, R"("[[[[{{{{\"[[[[")");
    std::string error;
    EXPECT_TRUE(ReportDocument::parse(text, error)) << error;
}

} // namespace
} // namespace pixadj
