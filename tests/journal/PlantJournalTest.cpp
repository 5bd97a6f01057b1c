// The plant's journal on a throwaway PostgreSQL cluster: three station
// processes writing at once give the plant the union of their journals; a
// server stopped during runs costs each run one warning, never the run, and
// after the restart the queued runs arrive exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "PostgresCluster.h"
#include "camera/RunRecord.h"
#include "journal/HistoryOutput.h"
#include "journal/JournalWriter.h"
#include "journal/PlantSender.h"
#include "journal/postgres/PlantJournal.h"
#include "journal/sqlite/StationJournal.h"
#include "support/CommandCapture.h"
#include "support/ReportRig.h"
#include "support/TemporaryDirectory.h"
#include "ui/ViewRecording.h"

namespace pixadj {
namespace {

// A run of a station as its record holds it after the outcome.
RunRecord stationRun(uint8_t station, int n)
{
    RunRecord record;
    record.ran = true;
    record.startedAtMs = 1'704'067'200'000 + int64_t{n} * 1000 + station;
    record.params.machineNumber = station;
    record.device = {"/drivers/libOvxPTPDi.so", false, true, "OVXIM", "T740", "SIM" + std::to_string(n % 7)};
    record.result = n % 5 == 0 ? 17002 : RESULT_OK;
    record.resultMessage = record.result == RESULT_OK ? "No Error" : "failed";
    record.steps.push_back({"compensation 1", record.startedAtMs, 1500.25 + n, record.result});
    RecordedCompensation& compensation = record.compensations.emplace_back();
    compensation.kind = 1;
    for (int i = 0; i < n % 9; ++i)
        compensation.defects.push_back(
            {static_cast<uint32_t>(100 + i), static_cast<uint32_t>(station * 10 + n), 300, 1200, 0, 0, i % 2 == 0});
    return record;
}

std::map<std::string, JournalEntry> byRunId(const std::vector<JournalEntry>& runs)
{
    std::map<std::string, JournalEntry> map;
    for (const JournalEntry& run : runs)
        EXPECT_TRUE(map.emplace(run.runId, run).second) << "run " << run.runId << " twice";
    return map;
}

class PlantJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cluster_.available())
            GTEST_SKIP() << "no throwaway PostgreSQL: " << cluster_.reason();
    }

    std::vector<JournalEntry> plantRuns()
    {
        PlantJournal plant(cluster_.connection());
        return plant.runs({});
    }

    test::PostgresCluster cluster_;
    test::TemporaryDirectory dir_{"plant-journal"};
};

TEST_F(PlantJournalTest, ThreeStationsAtOnceGiveThePlantTheUnionOfTheirJournals)
{
    constexpr int RUNS = 25;
    std::vector<pid_t> stations;
    for (uint8_t station = 1; station <= 3; ++station) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string journal = dir_.file("station" + std::to_string(station) + ".sqlite");
            bool all = true;
            for (int n = 0; n < RUNS; ++n)
                all = JournalWriter::write(stationRun(station, n), "", journal, cluster_.connection()) && all;
            _exit(all ? 0 : 1);
        }
        stations.push_back(pid);
    }
    for (pid_t pid : stations) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    std::map<std::string, JournalEntry> union_;
    for (int station = 1; station <= 3; ++station) {
        StationJournal journal(dir_.file("station" + std::to_string(station) + ".sqlite"),
                               StationJournal::Access::Read);
        const std::vector<JournalEntry> runs = journal.runs({});
        EXPECT_EQ(runs.size(), static_cast<std::size_t>(RUNS));
        HistoryFilter unsent;
        unsent.unsentOnly = true;
        EXPECT_TRUE(journal.runs(unsent).empty()) << "station " << station;
        for (const JournalEntry& run : runs)
            union_.emplace(run.runId, run);
    }
    EXPECT_EQ(byRunId(plantRuns()), union_);
    // The plant's history is the same, through the command.
    const test::CommandOutput history = test::runCommand({"history", "--plant", cluster_.connection(), "--json"});
    ASSERT_EQ(history.exitStatus, 0) << history.err;
    EXPECT_EQ(nlohmann::json::parse(history.out), HistoryOutput::json(plantRuns()));
    PlantJournal plant(cluster_.connection());
    HistoryFilter second;
    second.station = 2;
    EXPECT_EQ(plant.runs(second).size(), static_cast<std::size_t>(RUNS));
}

TEST_F(PlantJournalTest, AStoppedServerCostsOneWarningARunAndItsRunsArriveOnceAfterTheRestart)
{
    const std::string path = dir_.file("station.sqlite");
    int n = 0;
    for (; n < 3; ++n)
        ASSERT_TRUE(JournalWriter::write(stationRun(1, n), "", path, cluster_.connection()));
    cluster_.stop();
    for (; n < 7; ++n) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(JournalWriter::write(stationRun(1, n), "", path, cluster_.connection()));
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
        EXPECT_NE(warning.find(std::to_string(n - 2) + " runs kept for the plant's journal"), std::string::npos)
            << warning;
    }
    cluster_.start();
    EXPECT_EQ(plantRuns().size(), 3u);

    // A run sent again (a station stopped between the plant's commit and its
    // own) is kept once.
    {
        StationJournal journal(path, StationJournal::Access::Read);
        PlantJournal plant(cluster_.connection());
        EXPECT_FALSE(plant.append(journal.runs({}).front()));
    }
    ASSERT_TRUE(JournalWriter::write(stationRun(1, n++), "", path, cluster_.connection()));
    StationJournal journal(path, StationJournal::Access::Read);
    EXPECT_EQ(byRunId(plantRuns()), byRunId(journal.runs({})));
    EXPECT_EQ(plantRuns().size(), static_cast<std::size_t>(n));
    HistoryFilter unsent;
    unsent.unsentOnly = true;
    EXPECT_TRUE(journal.runs(unsent).empty());
}

TEST_F(PlantJournalTest, WholeRunsEndWithTheirOwnResultsWhileThePlantIsDown)
{
    test::ReportRig rig("");
    const std::string path = rig.sim().dir().file("station.sqlite");
    rig.sim().setEnvironment("PIXADJ_JOURNAL", path);
    rig.sim().setEnvironment("PIXADJ_PLANT_JOURNAL", cluster_.connection());
    cluster_.stop();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rig.run(0), RESULT_OK);
    const std::string log = rig.lastWindow().logText();
    std::filesystem::remove(rig.sim().dir().file("STD.DAT"));
    EXPECT_EQ(rig.run(0), RESULT_PC_MEMORY_ERROR);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2) << warnings;
    EXPECT_EQ(log.find("plant"), std::string::npos);

    cluster_.start();
    rig.sim().dir().copyExample("STD.DAT");
    EXPECT_EQ(rig.run(1), RESULT_OK);
    std::vector<int32_t> results;
    for (const JournalEntry& run : plantRuns())
        results.push_back(run.result);
    EXPECT_EQ(results, (std::vector<int32_t>{RESULT_OK, RESULT_PC_MEMORY_ERROR, RESULT_OK}));
}

} // namespace
} // namespace pixadj
