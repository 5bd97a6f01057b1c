// Run reports of whole runs through StartAdj on the simulated camera: they
// validate against the schema, list exactly what the camera's table holds
// afterwards, and carry the code and the log of a failed run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ReportSchema.h"
#include "support/CaseName.h"
#include "support/ReportRig.h"
#include "support/WithCase.h"
#include "ui/ViewRecording.h"

namespace pixadj {
namespace {

std::string exampleScenario(const std::string& name)
{
    std::ifstream in(std::string(PIXADJ_SOURCE_DIR) + "/examples/scenarios/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectValid(const std::vector<std::string>& reports)
{
    if (!test::ReportSchema::available()) {
        std::cout << "schema validation left out: /usr/bin/python3 has no jsonschema (Debian's python3-jsonschema, "
                     "which scripts/setup.sh installs)\n";
        return;
    }
    EXPECT_EQ(test::ReportSchema::errors(reports), "");
}

TEST(RunReportTest, CompensationsOneAndTwoListWhatTheCameraTableHolds)
{
    test::ReportRig rig(exampleScenario("defects.toml"));
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_EQ(rig.run(mode), RESULT_OK);
        ASSERT_EQ(rig.reports().size(), static_cast<std::size_t>(mode + 1));
        const nlohmann::json report = rig.lastReport();
        EXPECT_EQ(report["result"]["code"], 1);
        EXPECT_EQ(report["result"]["message"], "No Error");
        EXPECT_EQ(report["device"]["serial"], "SIM00001");
        const nlohmann::json& compensation = report["compensations"].back();
        EXPECT_EQ(compensation["kind"], mode + 1);
        EXPECT_TRUE(compensation["defectsValidated"]);
        EXPECT_FALSE(compensation["defects"].empty());
        EXPECT_EQ(test::reportedDefects(report), rig.flashedTable());
        // The last table written is the one the camera holds: its sections'
        // counts are the list's.
        const nlohmann::json& table = compensation["tables"].back();
        uint32_t listed = 0;
        for (const nlohmann::json& count : table["sectionCounts"])
            listed += count.get<uint32_t>();
        EXPECT_EQ(listed, compensation["defects"].size());
        EXPECT_EQ(report["log"], rig.lastWindow().logText());
    }
    expectValid(rig.reports());
}

struct FailedRun {
    const char* name;
    const char* scenario; // an example scenario
    bool standardFile;    // STD.DAT in the working directory
    int32_t mode;
    ResultCode code;
};

const FailedRun FAILED_RUNS[] = {
    {"busy_camera", "busy.toml", true, 0, RESULT_RELEASE_ERROR},
    {"missing_std_dat", "defects.toml", false, 0, RESULT_PC_MEMORY_ERROR},
    {"missing_std_dat_compensation_2", "defects.toml", false, 1, RESULT_PC_MEMORY_ERROR},
    {"table_write_fails", "table-write-fails.toml", true, 0, RESULT_RAM_CONFIG_WRITE_ERROR},
    {"no_device", "no-device.toml", true, 0, RESULT_GET_DEVICE_INFO_ERROR},
};

using FailedRunReport = test::WithCase<::testing::Test, FailedRun>;

TEST_P(FailedRunReport, CarriesItsCodeAndTheLogUpToTheFailure)
{
    const FailedRun& failed = GetParam();
    test::ReportRig rig(exampleScenario(failed.scenario));
    if (!failed.standardFile)
        std::filesystem::remove(rig.sim().dir().file("STD.DAT"));
    ASSERT_EQ(rig.run(failed.mode), failed.code);
    const nlohmann::json report = rig.lastReport();
    EXPECT_EQ(report["result"]["code"], failed.code);
    EXPECT_FALSE(report["result"]["message"].get<std::string>().empty());
    EXPECT_EQ(report["log"], rig.lastWindow().logText());
    EXPECT_EQ(report["processLine"], rig.lastWindow().processLine());
    EXPECT_NE(report["log"].get<std::string>().find("*** Error Code = [" + std::to_string(failed.code) + "]"),
              std::string::npos);
    // The step that failed is the last one before the link was closed.
    const nlohmann::json& steps = report["steps"];
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2]["result"], failed.code);
    EXPECT_EQ(steps.back()["name"], "close camera link");
    expectValid(rig.reports());
}

INSTANTIATE_TEST_SUITE_P(Runs, FailedRunReport, ::testing::ValuesIn(FAILED_RUNS), test::CaseName());

TEST(RunReportTest, NoReportWithoutADirectory)
{
    test::ReportRig rig(exampleScenario("defects.toml"));
    rig.setReportDirectory("");
    ASSERT_EQ(rig.run(0), RESULT_OK);
    EXPECT_FALSE(std::filesystem::exists(rig.reportDirectory()));
}

} // namespace
} // namespace pixadj
