// pixadj report, map and export on a report file: what each prints or
// writes, and how each refuses a file that is no run report or a bad option.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/CommandCapture.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

const char* const REPORT = R"({
  "format": "pixadj-run-report/1",
  "module": {"version": "1.0.0"},
  "station": {"machineNumber": 3},
  "startedAt": "2024-01-31T08:15:00.123Z",
  "device": {"maker": "OVXIM", "model": "T740", "serial": "SIM00001"},
  "steps": [{"name": "open camera link", "startedAt": "2024-01-31T08:15:00.123Z", "durationMs": 1.5, "result": 1}],
  "compensations": [{"kind": 1, "result": 1, "defectsValidated": true, "entriesReadBack": 0,
    "defects": [{"x": 1000, "y": 500, "level": 800, "reference": 2000, "percent": 40.0, "channel": "CH0",
                 "field": 1, "flags": 0, "kind": "dark", "exposure": 0, "fromCamera": false}],
    "releaseCheck": {"ran": true, "result": 1, "count": 0, "failed": []}}],
  "result": {"code": 1, "message": "No Error"},
  "processLine": "1.BLACK POINT  FINISHED WITH NO ERROR.",
  "log": ""
})";

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments; // the file is "report.json" of the working directory
    int exitStatus;
    const char* out; // a part of standard output
    const char* err; // a part of standard error
};

const CommandCase CASES[] = {
    {"report summary", {"report", "report.json"}, 0, "Result: 1 No Error", ""},
    {"report of the body", {"report", "report.json"}, 0, "serial SIM00001", ""},
    {"report of no report", {"report", "other.json"}, 1, "", "is no run report"},
    {"report of a missing file", {"report", "missing.json"}, 1, "", "cannot be read"},
    {"export dcraw", {"export", "report.json", "--format", "dcraw"}, 0, "1000 500 0\n", ""},
    {"export rawtherapee", {"export", "report.json", "--format", "rawtherapee"}, 0, "1000 500\n", ""},
    {"export csv",
     {"export", "report.json", "--format", "csv"},
     0,
     "1000,500,800,2000,40.0,CH0,1,0,dark,0,false\n",
     ""},
    {"export without a format", {"export", "report.json"}, 2, "", "--format is required"},
    {"export to an unknown format",
     {"export", "report.json", "--format", "dng"},
     2,
     "",
     "--format: takes dcraw, rawtherapee or csv"},
    {"map without out", {"map", "report.json"}, 2, "", "--out is required"},
    {"map with a crop outside the sensor",
     {"map", "report.json", "--out", "map.png", "--crop", "3900,0,10,10"},
     2,
     "",
     "--crop: takes x,y,w,h inside the 3904 x 2616 sensor"},
    {"map of no report", {"map", "other.json", "--out", "map.png"}, 1, "", "is no run report"},
};

using ReportCommand = test::WithCase<::testing::Test, CommandCase>;

TEST_P(ReportCommand, PrintsOrRefuses)
{
    const CommandCase& c = GetParam();
    test::WorkDir dir;
    dir.write("report.json", REPORT);
    dir.write("other.json", R"({"format": "something else"})");
    const test::CommandOutput output = test::runCommand(c.arguments);
    EXPECT_EQ(output.exitStatus, c.exitStatus) << output.err;
    EXPECT_NE(output.out.find(c.out), std::string::npos) << output.out;
    EXPECT_NE(output.err.find(c.err), std::string::npos) << output.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, ReportCommand, ::testing::ValuesIn(CASES), test::CaseName());

TEST(ReportCommandsTest, MapWritesAPngOfTheWholeSensorOrOfACrop)
{
    test::WorkDir dir;
    dir.write("report.json", REPORT);
    for (const std::vector<std::string>& crop : {std::vector<std::string>{}, {"--crop", "990,490,20,20"}}) {
        std::vector<std::string> arguments = {"map", "report.json", "--out", "map.png"};
        arguments.insert(arguments.end(), crop.begin(), crop.end());
        const test::CommandOutput output = test::runCommand(arguments);
        ASSERT_EQ(output.exitStatus, 0) << output.err;
        std::ifstream png(dir.file("map.png"), std::ios::binary);
        char signature[8] = {};
        png.read(signature, sizeof signature);
        EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    }
}

} // namespace
} // namespace pixadj
