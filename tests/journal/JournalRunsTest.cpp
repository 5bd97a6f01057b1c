// Whole runs through StartAdj on the simulated camera, reports and journal
// on: what the journal gives back for each run is what its report holds,
// whatever the scenario made of the run.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "journal/sqlite/StationJournal.h"
#include "journal/view/HistoryOutput.h"
#include "journal/view/StationHistory.h"
#include "report/RunReport.h"
#include "support/CaseName.h"
#include "support/CommandCapture.h"
#include "support/ReportRig.h"
#include "support/WithCase.h"
#include "tool/StationSettings.h"

namespace pixadj {
namespace {

std::string exampleScenario(const std::string& name)
{
    std::ifstream in(std::string(PIXADJ_SOURCE_DIR) + "/examples/scenarios/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A body with random defects of its own.
std::string randomBody(int seed)
{
    return "[sensor]\nseed = " + std::to_string(seed) +
           "\nrandom = [{ kind = \"dark\", count = 5 }, { kind = \"hot\", count = 6, strength = 600 }, "
           "{ kind = \"pair\", count = 1 }]\n";
}

// n devices of another maker before ours: the run's body is SIMn+1.
std::string behindOthers(int n)
{
    std::string scenario;
    for (int i = 0; i < n; ++i)
        scenario += "[[devices]]\nmaker = \"OTHER\"\n";
    return scenario + "[[devices]]\nmaker = \"OVXIM\"\n";
}

struct Scenario {
    const char* name;
    std::string scenario;
    int runs;
    bool standardFile = true;
};

const Scenario SCENARIOS[] = {
    {"realistic defects", exampleScenario("defects.toml"), 24},
    {"random bodies A", randomBody(101), 24},
    {"random bodies B", randomBody(202), 24},
    {"a body behind two of another maker", behindOthers(2), 24},
    {"a body behind five of another maker", behindOthers(5), 24},
    {"a busy camera", exampleScenario("busy.toml"), 30},
    {"a table write that fails", exampleScenario("table-write-fails.toml"), 24},
    {"a flash that fails", exampleScenario("flash-fails.toml"), 24},
    {"a body that may not be adjusted", exampleScenario("body-flag.toml"), 30},
    {"no device", exampleScenario("no-device.toml"), 40},
    {"no STD.DAT", exampleScenario("defects.toml"), 30, false},
};

// What the journal keeps of a report: the report's facts as an entry.
JournalEntry fromReport(const nlohmann::json& report, const std::string& path)
{
    JournalEntry e;
    e.station = report["station"]["machineNumber"];
    if (!report["device"].is_null()) {
        e.maker = report["device"]["maker"];
        e.model = report["device"]["model"];
        e.serial = report["device"]["serial"];
    }
    e.mode = report["mode"];
    e.adjustKind = report["adjustKind"];
    e.result = report["result"]["code"];
    e.message = report["result"]["message"];
    for (const nlohmann::json& step : report["steps"])
        e.durationMs += step["durationMs"].get<double>();
    for (const nlohmann::json& compensation : report["compensations"]) {
        e.readBack += compensation["entriesReadBack"].get<uint32_t>();
        e.checked += compensation["releaseCheck"]["count"].get<uint32_t>();
        for (const nlohmann::json& d : compensation["defects"]) {
            ++e.found;
            if (!d["fromCamera"].get<bool>())
                ++e.newCount;
            e.defects.push_back(
                {compensation["kind"], d["x"], d["y"], d["level"], d["reference"], d["flags"], d["fromCamera"]});
        }
    }
    e.reportPath = path;
    return e;
}

using JournalledRuns = test::WithCase<::testing::Test, Scenario>;

TEST_P(JournalledRuns, GiveBackWhatTheReportsHold)
{
    const Scenario& scenario = GetParam();
    test::ReportRig rig(scenario.scenario);
    if (!scenario.standardFile)
        std::filesystem::remove(rig.sim().dir().file("STD.DAT"));
    const std::string journalPath = rig.sim().dir().file("station.sqlite");
    rig.sim().setEnvironment("PIXADJ_JOURNAL", journalPath);
    for (int i = 0; i < scenario.runs; ++i) {
        AdjustmentParams params = tool::StationSettings::defaults();
        params.machineNumber = static_cast<uint8_t>(1 + i % 3);
        rig.run(i % 2, params);
    }

    const std::vector<std::string> reports = rig.reports();
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(scenario.runs));
    EXPECT_EQ(StationJournal(journalPath).integrity(), "ok");
    StationHistory journal(journalPath);
    std::vector<JournalEntry> runs = journal.runs({});
    ASSERT_EQ(runs.size(), reports.size());
    std::map<uint32_t, std::size_t> perStation;
    std::size_t failures = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(reports[i]);
        std::ifstream in(reports[i]);
        const nlohmann::json report = nlohmann::json::parse(in);
        EXPECT_EQ(RunReport::isoTime(runs[i].startedAtMs), report["startedAt"]);
        EXPECT_EQ(runs[i].runId.size(), 32u);
        // Everything but the id and the time, which the report keeps as text.
        JournalEntry expected = fromReport(report, reports[i]);
        expected.runId = runs[i].runId;
        expected.startedAtMs = runs[i].startedAtMs;
        EXPECT_NEAR(runs[i].durationMs, expected.durationMs, 1e-6);
        expected.durationMs = runs[i].durationMs;
        EXPECT_EQ(runs[i], expected);
        ++perStation[runs[i].station];
        failures += runs[i].failed() ? 1 : 0;
    }
    // The filters give the same runs as the reports counted.
    for (const auto& [station, count] : perStation) {
        HistoryFilter filter;
        filter.station = station;
        EXPECT_EQ(journal.runs(filter).size(), count) << "station " << station;
    }
    HistoryFilter failed;
    failed.failuresOnly = true;
    EXPECT_EQ(journal.runs(failed).size(), failures);
    HistoryFilter serial;
    serial.serial = runs.front().serial;
    EXPECT_EQ(journal.runs(serial).size(), runs.size());

    // pixadj history prints what the journal holds; --stats counts the same.
    const test::CommandOutput history = test::runCommand({"history", "--journal", journalPath, "--json"});
    ASSERT_EQ(history.exitStatus, 0) << history.err;
    nlohmann::json listed = nlohmann::json::array();
    for (const JournalEntry& run : runs)
        listed.push_back(HistoryOutput::runJson(run));
    EXPECT_EQ(nlohmann::json::parse(history.out), listed);
    const test::CommandOutput stats = test::runCommand({"history", "--journal", journalPath, "--stats", "--json"});
    ASSERT_EQ(stats.exitStatus, 0) << stats.err;
    const nlohmann::json counted = nlohmann::json::parse(stats.out);
    EXPECT_EQ(counted["runs"], reports.size());
    EXPECT_EQ(counted["failures"], failures);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, JournalledRuns, ::testing::ValuesIn(SCENARIOS), test::CaseName());

} // namespace
} // namespace pixadj
