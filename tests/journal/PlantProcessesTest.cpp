// Stations and their plant syncs as processes of their own, against a
// throwaway PostgreSQL cluster: three stations, each with its plant-sync
// --watch, while the plant is stopped and started again; a sync killed in the
// middle of its work; plants of pixadj's earlier versions, with runs of many
// months, partitioned by plant-init while the stations sync. Each time the
// plant ends with exactly the union of the stations' journals, each run once.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "PlantRig.h"
#include "PostgresCluster.h"
#include "journal/JournalSchema.h"
#include "journal/JournalWriter.h"
#include "journal/view/PlantSync.h"
#include "support/CommandCapture.h"
#include "support/FakeWallClock.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

std::atomic<bool> stopWatching{false};

// Waits for a child and says how it ended.
::testing::AssertionResult endedWell(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << status;
}

class PlantProcessesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cluster_.available())
            GTEST_SKIP() << "no throwaway PostgreSQL: " << cluster_.reason();
    }

    void TearDown() override
    {
        for (const pid_t pid : syncs_)
            kill(pid, SIGKILL);
        for (const pid_t pid : syncs_)
            waitpid(pid, nullptr, 0);
    }

    std::string journal(int station) const { return dir_.file("station" + std::to_string(station) + ".sqlite"); }

    // A station's runs first..first+count, written by a process of its own.
    pid_t station(int number, int first, int count) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            bool all = true;
            for (int n = first; n < first + count; ++n)
                all = JournalWriter::write(test::stationRun(static_cast<uint8_t>(number), n), "", journal(number),
                                           true) &&
                      all;
            _exit(all ? 0 : 1);
        }
        return pid;
    }

    void stations(int first, int count) const
    {
        std::vector<pid_t> pids;
        for (int number = 1; number <= 3; ++number)
            pids.push_back(station(number, first, count));
        for (const pid_t pid : pids)
            EXPECT_TRUE(endedWell(pid));
    }

    // pixadj plant-sync --watch for a station, as a role, in a process of its
    // own until SIGTERM; its waits between passes pass in no real time.
    void watch(int number, const std::string& role = "pixadj")
    {
        const pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGTERM, [](int) { stopWatching = true; });
            test::FakeWallClock clock;
            PlantSync sync({journal(number), test::plantOf(cluster_, role)});
            sync.watch({100, 800}, stopWatching, [](const std::string&) {});
            _exit(0);
        }
        syncs_.push_back(pid);
    }

    void stopWatches()
    {
        for (const pid_t pid : syncs_)
            kill(pid, SIGTERM);
        for (const pid_t pid : syncs_)
            EXPECT_TRUE(endedWell(pid));
        syncs_.clear();
    }

    bool outboxesEmpty() const
    {
        for (int number = 1; number <= 3; ++number) {
            if (test::waitingIn(journal(number)) != 0)
                return false;
        }
        return true;
    }

    // The plant holds exactly the union of the stations' journals.
    void expectTheUnion() const
    {
        std::map<std::string, JournalEntry> journalled;
        for (int number = 1; number <= 3; ++number)
            journalled.merge(test::byRunId(test::stationRuns(journal(number))));
        EXPECT_EQ(test::byRunId(test::plantRuns(cluster_)), journalled);
        EXPECT_TRUE(outboxesEmpty());
    }

    test::PostgresCluster cluster_;
    test::TemporaryDirectory dir_{"plant-processes"};
    std::vector<pid_t> syncs_;
};

TEST_F(PlantProcessesTest, ThreeStationsWithTheirSyncsGiveThePlantTheUnionWhileItIsStoppedAndStarted)
{
    test::initialisePlant(cluster_);
    for (int number = 1; number <= 3; ++number)
        watch(number);
    stations(0, 10);
    ASSERT_TRUE(test::eventually([&] { return !test::plantRuns(cluster_).empty(); }));
    cluster_.stop();
    // The stations keep running while the plant is away.
    stations(10, 10);
    EXPECT_GT(test::waitingIn(journal(1)), 0);
    cluster_.start();
    stations(20, 10);
    ASSERT_TRUE(test::eventually([&] { return outboxesEmpty(); }));
    stopWatches();
    expectTheUnion();
    EXPECT_EQ(test::plantRuns(cluster_).size(), 90u);
}

class KilledSync : public PlantProcessesTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledSync, LosesAndDuplicatesNothing)
{
    test::initialisePlant(cluster_);
    // Runs large enough that the sync spends its time in the plant's
    // statements, where the kill lands.
    for (int n = 0; n < 40; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(1, n, 3000), "", journal(1), true));
    const pid_t sync = fork();
    ASSERT_GE(sync, 0);
    if (sync == 0) {
        PlantSync once({journal(1), test::plantOf(cluster_)});
        _exit(once.pass().problem ? 1 : 0);
    }
    const int arrived = GetParam();
    EXPECT_TRUE(test::eventually([&] { return std::stoi(cluster_.sql("SELECT count(*) FROM runs")) >= arrived; }));
    kill(sync, SIGKILL);
    waitpid(sync, nullptr, 0);
    EXPECT_GT(test::waitingIn(journal(1)), 0) << "the sync had finished before the kill";

    PlantSync again({journal(1), test::plantOf(cluster_)});
    const PlantSync::Pass pass = again.pass();
    EXPECT_EQ(pass.problem, std::nullopt);
    EXPECT_EQ(pass.waiting, 0);
    EXPECT_EQ(test::byRunId(test::plantRuns(cluster_)), test::byRunId(test::stationRuns(journal(1))));
}

INSTANTIATE_TEST_SUITE_P(ArrivedBeforeTheKill, KilledSync, ::testing::Values(1, 7, 25));

// The plant's tables as pixadj's first versions made them (version 1; the
// versions up to 3 changed nothing of the plant's).
const char* const EARLIER_PLANT =
    "CREATE TABLE journal_schema (version INTEGER NOT NULL);"
    "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY, run_id TEXT NOT NULL UNIQUE, started_at_ms BIGINT NOT NULL, "
    "station INTEGER NOT NULL, maker TEXT NOT NULL, model TEXT NOT NULL, serial TEXT NOT NULL, mode INTEGER NOT NULL, "
    "adjust_kind INTEGER NOT NULL, result INTEGER NOT NULL, message TEXT NOT NULL, found INTEGER NOT NULL, "
    "read_back INTEGER NOT NULL, new_count INTEGER NOT NULL, checked INTEGER NOT NULL, duration_ms DOUBLE PRECISION "
    "NOT NULL, report_path TEXT NOT NULL);"
    "CREATE INDEX runs_by_time ON runs (started_at_ms);"
    "CREATE INDEX runs_by_serial ON runs (serial, started_at_ms);"
    "CREATE INDEX runs_by_station ON runs (station, started_at_ms);"
    "CREATE TABLE defects (run BIGINT NOT NULL REFERENCES runs (id) ON DELETE CASCADE, seq INTEGER NOT NULL, "
    "compensation INTEGER NOT NULL, x INTEGER NOT NULL, y INTEGER NOT NULL, level INTEGER NOT NULL, reference INTEGER "
    "NOT NULL, flags INTEGER NOT NULL, from_camera BOOLEAN NOT NULL, PRIMARY KEY (run, seq));";

// Runs of the twenty months before now, each with its defects, and one of a
// station whose clock stood at 1970.
const char* const EARLIER_RUNS =
    "INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, message, "
    "found, read_back, new_count, checked, duration_ms, report_path) "
    "SELECT 'early-' || g, (extract(epoch FROM now()) * 1000)::bigint - g * 3 * 86400000::bigint, 1 + g % 8, "
    "'OVXIM', 'T740', 'OLD' || g % 50, 0, 0, 1, 'No Error', g % 4, 0, 0, 0, 1.5, '' FROM generate_series(0, 199) g;"
    "INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, message, "
    "found, read_back, new_count, checked, duration_ms, report_path) VALUES ('early', 1, 7, 'OVXIM', 'T740', "
    "'SIM00001', 0, 0, 1, 'No Error', 0, 0, 0, 0, 1.5, '');"
    "INSERT INTO defects (run, seq, compensation, x, y, level, reference, flags, from_camera) "
    "SELECT r.id, k, 1, 10 + k, 20 + r.id % 100, 300, 1200, 0, k % 2 = 0 FROM runs r, "
    "generate_series(0, r.found - 1) k;";

class EarlierPlant : public PlantProcessesTest, public ::testing::WithParamInterface<int> {};

TEST_P(EarlierPlant, IsPartitionedByPlantInitWhileTheStationsSyncAndLosesNoRun)
{
    const int version = GetParam();
    // The plant's administrator owns its tables, and the stations' syncs are
    // a role that may only add and read runs.
    cluster_.sql("CREATE ROLE plant_admin LOGIN; CREATE ROLE sync LOGIN; GRANT CREATE ON SCHEMA public TO plant_admin; "
                 "SET ROLE plant_admin;" +
                 std::string(EARLIER_PLANT) + "INSERT INTO journal_schema (version) VALUES (" +
                 std::to_string(version) + ");" + EARLIER_RUNS +
                 "GRANT SELECT, INSERT ON runs, defects, journal_schema TO sync; "
                 "GRANT USAGE ON SEQUENCE runs_id_seq TO sync; RESET ROLE");
    std::map<std::string, JournalEntry> earlier = test::byRunId(test::plantRuns(cluster_));
    ASSERT_EQ(earlier.size(), 201u);
    for (int number = 1; number <= 3; ++number)
        watch(number, "sync");
    stations(0, 10);
    const test::CommandOutput init = test::runCommand({"plant-init", cluster_.connection()});
    EXPECT_EQ(init.exitStatus, 0) << init.err;
    EXPECT_EQ(init.out, "the plant's journal is brought from version " + std::to_string(version) + " to " +
                            std::to_string(JournalSchema::currentVersion()) +
                            "\nthe plant's journal has its months up to " + test::monthFromNow(24) +
                            ": run pixadj plant-init again before then\n");
    stations(10, 10);
    ASSERT_TRUE(test::eventually([&] { return outboxesEmpty(); }));
    stopWatches();
    EXPECT_EQ(cluster_.sql("SELECT version FROM journal_schema"), std::to_string(JournalSchema::currentVersion()));
    EXPECT_EQ(
        cluster_.sql("SELECT string_agg(relname || ' ' || relkind::text || ' ' || pg_get_userbyid(relowner), ', ' "
                     "ORDER BY relname) FROM pg_class WHERE relname IN ('runs', 'defects')"),
        "defects p plant_admin, runs p plant_admin");
    // Every run once: those it held, with their defects, and the stations'.
    std::map<std::string, JournalEntry> plant = test::byRunId(test::plantRuns(cluster_));
    for (const auto& [runId, run] : earlier) {
        EXPECT_EQ(plant[runId], run) << runId;
        plant.erase(runId);
    }
    std::map<std::string, JournalEntry> journalled;
    for (int number = 1; number <= 3; ++number)
        journalled.merge(test::byRunId(test::stationRuns(journal(number))));
    EXPECT_EQ(plant, journalled);
    EXPECT_EQ(plant.size(), 60u);
    // Its administrator brings it on as before.
    const test::CommandOutput again = test::runCommand({"plant-init", cluster_.connection("plant_admin")});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
}

INSTANTIATE_TEST_SUITE_P(OfVersion, EarlierPlant, ::testing::Values(1, 3));

} // namespace
} // namespace pixadj
