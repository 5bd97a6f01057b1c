// pixadj plant-sync in this process, against a throwaway PostgreSQL cluster:
// a run waits in the outbox until a pass sends it, whole, in one statement,
// kept once; no run ever touches the network; every wait for the plant has a
// bound, and the sync says which it hit; a plant it may not write to, a run
// the plant refuses and a journal not there yet each keep what waits.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include "HungListener.h"
#include "PlantRig.h"
#include "PostgresCluster.h"
#include "journal/JournalError.h"
#include "journal/JournalSchema.h"
#include "journal/JournalWriter.h"
#include "journal/postgres/PlantJournal.h"
#include "journal/postgres/SocketWait.h"
#include "journal/view/PlantSync.h"
#include "support/CaseName.h"
#include "support/CommandCapture.h"
#include "support/FakeWallClock.h"
#include "support/ReportRig.h"
#include "support/TemporaryDirectory.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

// A plant that says nothing: every wait for its socket ends at once as if
// its time had passed, and is kept, with the wall clock's time it began at.
class SilentSocketWait : public SocketWait {
public:
    SilentSocketWait() { SocketWait::setCurrent(this); }
    ~SilentSocketWait() override { SocketWait::setCurrent(nullptr); }

    bool ready(int, bool, int64_t timeoutMs) override
    {
        std::lock_guard lock(mutex_);
        waits.emplace_back(WallClock::current().nowMs(), timeoutMs);
        return false;
    }

    std::vector<std::pair<int64_t, int64_t>> waits; // (began at, bound)

private:
    std::mutex mutex_;
};

class PlantSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cluster_.available())
            GTEST_SKIP() << "no throwaway PostgreSQL: " << cluster_.reason();
        test::initialisePlant(cluster_);
    }

    // n runs of a station into its journal, each waiting in the outbox.
    void journal(int runs, int first = 0, int defects = -1)
    {
        for (int n = first; n < first + runs; ++n)
            ASSERT_TRUE(JournalWriter::write(test::stationRun(1, n, defects), "", journal_, true));
    }

    PlantSync::Pass pass(PlantConnection plant)
    {
        PlantSync sync({journal_, std::move(plant)});
        return sync.pass();
    }

    test::PostgresCluster cluster_;
    test::TemporaryDirectory dir_{"plant-sync"};
    std::string journal_ = dir_.file("station.sqlite");
};

TEST_F(PlantSyncTest, ARunWaitsInTheOutboxUntilAPassSendsItWholeAndThePlantKeepsItOnce)
{
    journal(5);
    EXPECT_TRUE(test::plantRuns(cluster_).empty());
    EXPECT_EQ(test::waitingIn(journal_), 5);

    PlantSync sync({journal_, test::plantOf(cluster_)});
    const PlantSync::Pass first = sync.pass();
    EXPECT_EQ(first.problem, std::nullopt);
    EXPECT_EQ(first.sent, 5u);
    EXPECT_EQ(first.waiting, 0);
    EXPECT_EQ(test::byRunId(test::plantRuns(cluster_)), test::byRunId(test::stationRuns(journal_)));

    // A run sent again (a sync stopped between the plant's commit and the
    // outbox's) is kept once.
    PlantJournal plant(test::plantOf(cluster_));
    EXPECT_FALSE(plant.append(test::stationRuns(journal_).front()));
    journal(1, 5);
    const PlantSync::Pass second = sync.pass();
    EXPECT_EQ(second.sent, 1u);
    EXPECT_EQ(test::plantRuns(cluster_).size(), 6u);
}

TEST_F(PlantSyncTest, AConnectionThatARestartedPlantClosedIsMadeAgainInThePass)
{
    journal(1);
    PlantSync sync({journal_, test::plantOf(cluster_)});
    ASSERT_EQ(sync.pass().sent, 1u);
    cluster_.stop();
    cluster_.start();
    journal(1, 1);
    const PlantSync::Pass pass = sync.pass();
    EXPECT_EQ(pass.problem, std::nullopt);
    EXPECT_EQ(pass.sent, 1u);
}

TEST_F(PlantSyncTest, ARunOfSevenHundredDefectsGoesInTwoStatements)
{
    journal(1, 0, 700);
    // Every statement of a sync connecting as this role is in the server's log.
    cluster_.sql("CREATE ROLE counted LOGIN SUPERUSER; ALTER ROLE counted SET log_statement = 'all'");
    const std::size_t before = cluster_.serverLog().size();
    const PlantSync::Pass sent = pass(test::plantOf(cluster_, "counted"));
    ASSERT_EQ(sent.sent, 1u) << sent.problem.value_or("");
    const std::string log = cluster_.serverLog().substr(before);
    std::size_t statements = 0;
    for (const char* logged : {"LOG:  statement: ", "LOG:  execute "})
        for (std::size_t at = log.find(logged); at != std::string::npos; at = log.find(logged, at + 1))
            ++statements;
    // The plant's version, read once for the connection, and the run.
    EXPECT_EQ(statements, 2u) << log;
    EXPECT_EQ(test::plantRuns(cluster_).front().defects.size(), 700u);
}

TEST_F(PlantSyncTest, ARunWithThePlantJournalOnNeverConnectsToItWhateverWaitsInTheOutbox)
{
    test::HungListener plant;
    test::ReportRig rig("");
    const std::string path = rig.sim().dir().file("station.sqlite");
    // A backlog of the station's runs that a plant out of reach never took.
    for (int n = 0; n < 50; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(1, n, 40), "", path, true));
    rig.sim().setEnvironment("PIXADJ_JOURNAL", path);
    rig.sim().setEnvironment("PIXADJ_PLANT_JOURNAL", plant.connection());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rig.run(0), RESULT_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(plant.connections(), 0);
    EXPECT_EQ(test::waitingIn(path), 51);
}

TEST_F(PlantSyncTest, AHungPlantCostsThePassItsConnectTimeoutAndTheRunsStay)
{
    journal(2);
    test::HungListener hung;
    const SilentSocketWait silent;
    std::string refusal;
    PlantConnection plant = *PlantConnection::from(hung.connection(), refusal);
    const PlantSync::Pass pass = this->pass(plant);
    ASSERT_TRUE(pass.problem);
    EXPECT_NE(pass.problem->find("no connection within the connect timeout of 5 s"), std::string::npos)
        << *pass.problem;
    ASSERT_FALSE(silent.waits.empty());
    EXPECT_EQ(silent.waits.front().second, plant.connectTimeoutMs);
    EXPECT_EQ(test::waitingIn(journal_), 2);
}

// What another session of the plant holds while a pass runs.
struct Hold {
    const char* name;
    const char* sql;   // run in a session left open
    const char* bound; // the bound the pass says it hit, or nullptr when it sends
};

const Hold HOLDS[] = {
    // Rows locked, as a session in the middle of its own write holds them:
    // a sync runs no DDL on a plant of its version and is not held.
    {"a session that deletes in an open transaction", "BEGIN; DELETE FROM runs WHERE false", nullptr},
    {"a table locked by another session", "BEGIN; LOCK TABLE runs IN ACCESS EXCLUSIVE MODE", "lock_timeout of 0.1 s"},
    {"a statement slower than its bound",
     "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(5); RETURN NEW; END $$; "
     "CREATE TRIGGER slow BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION slow()",
     "statement_timeout of 0.3 s"},
};

using PlantHeld = test::WithCase<PlantSyncTest, Hold>;

TEST_P(PlantHeld, TheSyncSaysWhichBoundItHitAndKeepsTheRuns)
{
    journal(3);
    PGconn* session = PQconnectdb(cluster_.connection().c_str());
    ASSERT_EQ(PQstatus(session), CONNECTION_OK);
    PQclear(PQexec(session, GetParam().sql));
    PlantConnection plant = test::plantOf(cluster_);
    plant.lockTimeoutMs = 100;
    plant.statementTimeoutMs = 300;
    const PlantSync::Pass pass = this->pass(plant);
    PQfinish(session);
    if (!GetParam().bound) {
        EXPECT_EQ(pass.problem, std::nullopt);
        EXPECT_EQ(pass.sent, 3u);
        return;
    }
    ASSERT_TRUE(pass.problem);
    EXPECT_NE(pass.problem->find(GetParam().bound), std::string::npos) << *pass.problem;
    EXPECT_EQ(test::waitingIn(journal_), 3);
    EXPECT_TRUE(test::plantRuns(cluster_).empty());
}

INSTANTIATE_TEST_SUITE_P(Holds, PlantHeld, ::testing::ValuesIn(HOLDS), test::CaseName());

TEST_F(PlantSyncTest, APlantOfANewerSchemaGetsNothingAndTheOutboxIsKept)
{
    journal(2);
    cluster_.sql("UPDATE journal_schema SET version = " + std::to_string(JournalSchema::currentVersion() + 1));
    const PlantSync::Pass pass = this->pass(test::plantOf(cluster_));
    ASSERT_TRUE(pass.problem);
    EXPECT_NE(pass.problem->find("newer than this pixadj's"), std::string::npos) << *pass.problem;
    EXPECT_EQ(cluster_.sql("SELECT count(*) FROM runs"), "0");
    EXPECT_EQ(test::waitingIn(journal_), 2);
}

// A run that the plant refuses, among others it takes.
struct Refusal {
    const char* name;
    const char* plantSql; // what the plant's administrator added, if anything
    std::function<void(RunRecord&)> spoil;
    std::string reportPath;
    const char* reason;
};

const Refusal REFUSALS[] = {
    {"a report path that is not UTF-8", "", [](RunRecord&) {}, "/reports/rap\xe9.json", "UTF8"},
    {"a constraint of the plant's", "ALTER TABLE runs ADD CONSTRAINT no_station_9 CHECK (station <> 9)",
     [](RunRecord& record) { record.params.machineNumber = 9; }, "", "no_station_9"},
};

using RefusedRun = test::WithCase<PlantSyncTest, Refusal>;

TEST_P(RefusedRun, StaysInTheOutboxSaidOnceWithItsRunIdAndTheNextRunsGo)
{
    if (*GetParam().plantSql)
        cluster_.sql(GetParam().plantSql);
    RunRecord refused = test::stationRun(1, 100);
    GetParam().spoil(refused);
    ASSERT_TRUE(JournalWriter::write(refused, GetParam().reportPath, journal_, true));
    journal(2);

    PlantSync sync({journal_, test::plantOf(cluster_)});
    const PlantSync::Pass first = sync.pass();
    std::map<std::string, JournalEntry> kept = test::byRunId(test::stationRuns(journal_));
    for (const auto& [id, run] : test::byRunId(test::plantRuns(cluster_)))
        kept.erase(id);
    ASSERT_EQ(kept.size(), 1u);
    const std::string refusedId = kept.begin()->first;
    EXPECT_EQ(first.problem, std::nullopt);
    EXPECT_EQ(first.sent, 2u);
    EXPECT_EQ(first.refused, 1u);
    EXPECT_EQ(first.waiting, 1);
    ASSERT_EQ(first.notes.size(), 1u);
    EXPECT_NE(first.notes[0].find("run " + refusedId + " refused by the plant"), std::string::npos) << first.notes[0];
    EXPECT_NE(first.notes[0].find(GetParam().reason), std::string::npos) << first.notes[0];
    EXPECT_EQ(test::plantRuns(cluster_).size(), 2u);

    // Tried again by the next pass, and not said again.
    journal(1, 2);
    const PlantSync::Pass second = sync.pass();
    EXPECT_EQ(second.sent, 1u);
    EXPECT_EQ(second.refused, 1u);
    EXPECT_TRUE(second.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedRun, ::testing::ValuesIn(REFUSALS), test::CaseName());

TEST_F(PlantSyncTest, TheWatchWaitsForAJournalNotThereYetThenSendsItsRuns)
{
    test::FakeWallClock clock;
    std::atomic<bool> stop{false};
    clock.onSleep([&](int64_t sleptMs) {
        // The station's first run, a second after the watch began.
        if (sleptMs >= 1000 && !std::filesystem::exists(journal_))
            journal(2);
        if (std::filesystem::exists(journal_) && test::waitingIn(journal_) == 0)
            stop = true;
        if (sleptMs > 60'000)
            stop = true;
    });
    std::vector<std::string> lines;
    PlantSync sync({journal_, test::plantOf(cluster_)});
    sync.watch({100, 1000}, stop, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"waiting for the journal " + journal_ + ", which the station's first run makes",
                                        "2 runs sent to the plant, 0 waiting"}));
    EXPECT_LT(clock.sleptMs(), 2000);
}

TEST_F(PlantSyncTest, TheWatchTriesAPlantOutOfReachLessAndLessOftenAndSaysSoOnce)
{
    journal(1);
    test::HungListener hung;
    SilentSocketWait silent;
    test::FakeWallClock clock;
    std::atomic<bool> stop{false};
    clock.onSleep([&](int64_t sleptMs) { stop = sleptMs >= 3100; });
    std::vector<std::string> lines;
    std::string refusal;
    PlantSync sync({journal_, *PlantConnection::from(hung.connection(), refusal)});
    sync.watch({100, 800}, stop, [&](const std::string& line) { lines.push_back(line); });
    std::vector<int64_t> between;
    for (std::size_t i = 1; i < silent.waits.size(); ++i)
        between.push_back(silent.waits[i].first - silent.waits[i - 1].first);
    EXPECT_EQ(between, (std::vector<int64_t>{100, 200, 400, 800, 800}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("tried again after 0.1 s, then less often (at most every 0.8 s)"), std::string::npos)
        << lines[0];
}

TEST_F(PlantSyncTest, AHistoryOfThePlantListsEveryValueItHolds)
{
    journal(1);
    ASSERT_EQ(pass(test::plantOf(cluster_)).sent, 1u);
    cluster_.sql("UPDATE runs SET duration_ms = 1e-320");
    const test::CommandOutput history = test::runCommand({"history", "--plant", cluster_.connection(), "--json"});
    ASSERT_EQ(history.exitStatus, 0) << history.err;
    const nlohmann::json runs = nlohmann::json::parse(history.out);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GT(runs[0]["durationMs"].get<double>(), 0.0);
    EXPECT_LT(runs[0]["durationMs"].get<double>(), 1e-300);
}

} // namespace
} // namespace pixadj
