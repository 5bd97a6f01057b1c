// The plant's commands as the line's engineers use them: plant-init makes
// the plant and its two roles, neither of which may change a table; history
// --plant reads it with the role that may only read; a password given with
// a connection string, or a string libpq does not take, is refused without
// being shown, and libpq's own messages never repeat the string.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "PlantRig.h"
#include "PostgresCluster.h"
#include "journal/JournalSchema.h"
#include "journal/JournalWriter.h"
#include "journal/postgres/PlantJournal.h"
#include "support/CaseName.h"
#include "support/CommandCapture.h"
#include "support/TemporaryDirectory.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

// A secret that must never be printed.
constexpr const char* SECRET = "Pl4ntSecret";

struct SecretCase {
    std::string name;
    std::vector<std::string> arguments; // CONNINFO stands for the connection string
    std::string conninfo;
};

std::vector<SecretCase> secretCases()
{
    std::vector<SecretCase> cases;
    const std::pair<const char*, std::string> strings[] = {
        {"a password keyword", std::string("host=/run/postgresql dbname=plant password=") + SECRET},
        {"a password in a URI", std::string("postgresql://station:") + SECRET + "@plant.example/plant"},
        {"a bad percent escape", std::string("postgresql://station:Pl4nt%zz") + SECRET + "@plant.example/plant"},
    };
    const std::pair<const char*, std::vector<std::string>> commands[] = {
        {"run", {"run", "--plant-journal", "CONNINFO"}},
        {"history", {"history", "--plant", "CONNINFO"}},
        {"plant-sync", {"plant-sync", "--journal", "station.sqlite", "--plant-journal", "CONNINFO"}},
        {"plant-init", {"plant-init", "CONNINFO"}},
        {"plant-view", {"plant-view", "--plant", "CONNINFO"}},
    };
    for (const auto& [command, arguments] : commands) {
        for (const auto& [what, conninfo] : strings)
            cases.push_back({std::string(command) + " with " + what, arguments, conninfo});
    }
    return cases;
}

using ConnectionWithASecret = test::WithCase<::testing::Test, SecretCase>;

TEST_P(ConnectionWithASecret, IsRefusedWithoutBeingShown)
{
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "CONNINFO")
            argument = GetParam().conninfo;
    }
    const test::CommandOutput output = test::runCommand(arguments);
    EXPECT_EQ(output.exitStatus, 2) << output.err;
    EXPECT_EQ(std::count(output.err.begin(), output.err.end(), '\n'), 1) << output.err;
    EXPECT_EQ(output.err.find("Pl4nt"), std::string::npos) << output.err;
    EXPECT_EQ(output.out.find("Pl4nt"), std::string::npos) << output.out;
    const bool password = GetParam().conninfo.find('%') == std::string::npos;
    EXPECT_NE(output.err.find(password ? "password file" : "not one libpq takes"), std::string::npos) << output.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, ConnectionWithASecret, ::testing::ValuesIn(secretCases()), test::CaseName());

class PlantCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cluster_.available())
            GTEST_SKIP() << "no throwaway PostgreSQL: " << cluster_.reason();
    }

    test::PostgresCluster cluster_;
    test::TemporaryDirectory dir_{"plant-command"};
    std::string journal_ = dir_.file("station.sqlite");
};

TEST_F(PlantCommandTest, PlantInitMakesThePlantAndRolesThatSendAndReadWithoutChangingIt)
{
    const test::CommandOutput init =
        test::runCommand({"plant-init", cluster_.connection(), "--sync-role", "sync", "--reader-role", "viewer"});
    ASSERT_EQ(init.exitStatus, 0) << init.err;
    EXPECT_EQ(init.out, "the plant's journal is made, at version " + std::to_string(JournalSchema::currentVersion()) +
                            "\nthe plant's journal has its months up to " + test::monthFromNow(24) +
                            ": run pixadj plant-init again before then\nrole sync may add runs to the journal and "
                            "read it\nrole viewer may read the journal\n");
    // Again: nothing to do, the rights as they were; the version's insert
    // that an older plant-init gave the sync role is taken back.
    (void)cluster_.sql("GRANT INSERT ON journal_schema TO sync");
    const test::CommandOutput again = test::runCommand({"plant-init", cluster_.connection(), "--sync-role", "sync"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;

    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(2, n), "", journal_, true));
    const test::CommandOutput sync =
        test::runCommand({"plant-sync", "--journal", journal_, "--plant-journal", cluster_.connection("sync")});
    EXPECT_EQ(sync.exitStatus, 0) << sync.err;
    EXPECT_EQ(sync.out, "3 runs sent to the plant, 0 waiting\n");
    EXPECT_EQ(sync.err, "");

    const test::CommandOutput history =
        test::runCommand({"history", "--plant", cluster_.connection("viewer"), "--json"});
    ASSERT_EQ(history.exitStatus, 0) << history.err;
    EXPECT_EQ(nlohmann::json::parse(history.out).size(), 3u);

    // What neither role may do.
    const std::pair<const char*, const char*> refused[] = {
        {"sync", "DELETE FROM runs"},
        {"sync", "CREATE TABLE more (x INTEGER)"},
        {"sync", "DROP TABLE defects"},
        {"sync", "INSERT INTO journal_schema VALUES (9)"},
        {"sync", "UPDATE journal_schema SET version = 9"},
        {"viewer", "INSERT INTO journal_schema VALUES (9)"},
        {"viewer", "CREATE INDEX more ON runs (model)"},
    };
    for (const auto& [role, statement] : refused) {
        PGconn* session = PQconnectdb(cluster_.connection(role).c_str());
        PGresult* result = PQexec(session, statement);
        EXPECT_EQ(std::string(
                      PQresultErrorField(result, PG_DIAG_SQLSTATE) ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : ""),
                  "42501")
            << role << ": " << statement;
        PQclear(result);
        PQfinish(session);
    }
}

// The partition each run of the plant is in, by run id.
std::map<std::string, std::string> partitionsOf(const test::PostgresCluster& cluster)
{
    std::map<std::string, std::string> where;
    std::istringstream rows(
        cluster.sql("SELECT string_agg(run_id || ' ' || tableoid::regclass::text, E'\\n') FROM runs"));
    for (std::string run, partition; rows >> run >> partition;)
        where[run] = partition;
    return where;
}

TEST_F(PlantCommandTest, ARunOfAMonthNotMadeIsKeptOnceAndPlantInitMovesItIntoItsMonth)
{
    ASSERT_EQ(test::runCommand({"plant-init", cluster_.connection(), "--sync-role", "sync"}).exitStatus, 0);
    // This month's tables gone (as if plant-init had not run for years): its
    // runs and the defects that arrive now have no month.
    cluster_.sql("DROP TABLE runs_" + test::monthFromNow(0, '_') + ", defects_" + test::monthFromNow(0, '_'));
    const std::time_t now = std::time(nullptr);
    const struct {
        const char* what;
        int64_t startedAtMs;
        bool staysInDefault; // after plant-init: no month of its own
    } runs[] = {
        {"this month", int64_t{now} * 1000, false},
        {"five years back, before the months made", (int64_t{now} - 5 * 365 * 86400) * 1000, false},
        {"in 2099, beyond the months made", 4'070'908'800'000, true},
    };
    for (std::size_t n = 0; n < std::size(runs); ++n) {
        RunRecord record = test::stationRun(3, static_cast<int>(n), 5);
        record.startedAtMs = runs[n].startedAtMs;
        ASSERT_TRUE(JournalWriter::write(record, "", journal_, true));
    }
    const test::CommandOutput sync =
        test::runCommand({"plant-sync", "--journal", journal_, "--plant-journal", cluster_.connection("sync")});
    ASSERT_EQ(sync.exitStatus, 0) << sync.err;
    const std::vector<JournalEntry> journalled = test::stationRuns(journal_);
    ASSERT_EQ(journalled.size(), std::size(runs));
    for (const JournalEntry& run : journalled)
        EXPECT_EQ(partitionsOf(cluster_)[run.runId], "runs_default") << run.runId;
    EXPECT_EQ(cluster_.sql("SELECT count(*) FROM defects_default"), "15");

    // Sent again, before and after plant-init moved them: kept once.
    PlantJournal plant(test::plantOf(cluster_, "sync"));
    for (const JournalEntry& run : journalled)
        EXPECT_FALSE(plant.append(run)) << run.runId;
    const test::CommandOutput init = test::runCommand({"plant-init", cluster_.connection()});
    ASSERT_EQ(init.exitStatus, 0) << init.err;
    for (std::size_t n = 0; n < std::size(runs); ++n) {
        SCOPED_TRACE(runs[n].what);
        const auto run = std::find_if(journalled.begin(), journalled.end(), [&](const JournalEntry& entry) {
            return entry.startedAtMs == runs[n].startedAtMs;
        });
        ASSERT_NE(run, journalled.end());
        const std::string partition = partitionsOf(cluster_)[run->runId];
        if (runs[n].staysInDefault) {
            EXPECT_EQ(partition, "runs_default");
        } else {
            std::tm utc{};
            const std::time_t started = static_cast<std::time_t>(runs[n].startedAtMs / 1000);
            gmtime_r(&started, &utc);
            char month[40];
            std::snprintf(month, sizeof month, "runs_%04d_%02d", 1900 + utc.tm_year, utc.tm_mon + 1);
            EXPECT_EQ(partition, month);
        }
        EXPECT_FALSE(plant.append(*run));
    }
    EXPECT_EQ(cluster_.sql("SELECT count(*) FROM defects_default"), "0");
    EXPECT_EQ(cluster_.sql("SELECT count(*) FROM defects_" + test::monthFromNow(0, '_')), "15");
    EXPECT_EQ(test::byRunId(test::plantRuns(cluster_)), test::byRunId(journalled));
}

TEST_F(PlantCommandTest, HistoryOfThePlantShowsTheTextsOfItsRowsEscaped)
{
    test::initialisePlant(cluster_);
    JournalEntry row;
    row.runId = "0123456789abcdef0123456789abcdef";
    row.startedAtMs = 1'706'688'900'123;
    row.station = 3;
    row.maker = "OVXIM";
    row.model = "=cmd|' /C calc'!A0";
    row.serial = "\x1b[2J\x1b]0;owned\x07";
    row.result = 135;
    row.message = "line\nResult: 1";
    row.reportPath = "/r\x1b[1m.json";
    ASSERT_TRUE(PlantJournal(test::plantOf(cluster_)).append(row));

    const test::CommandOutput table = test::runCommand({"history", "--plant", cluster_.connection()});
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(" \\x1B[2J\\x1B]0;owned\\x07 "), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("  /r\\x1B[1m.json\n"), std::string::npos) << table.out;
    const test::CommandOutput csv = test::runCommand({"history", "--plant", cluster_.connection(), "--csv"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    // The serial is quoted for its semicolon.
    EXPECT_NE(csv.out.find(",OVXIM,\"'=cmd|' /C calc'!A0\",\"\\x1B[2J\\x1B]0;owned\\x07\","), std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find(",line\\x0AResult: 1,"), std::string::npos) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2) << csv.out;
}

TEST_F(PlantCommandTest, ThePlantsOwnMessagesRepeatNothingOfTheConnectionString)
{
    const std::string nowhere = "host=" + dir_.path() + "/no-server dbname=plant_nowhere user=station_sync";
    const std::string unknown = cluster_.connection() + " dbname=plant_nowhere";
    for (const std::string& conninfo : {nowhere, unknown}) {
        const test::CommandOutput history = test::runCommand({"history", "--plant", conninfo});
        EXPECT_EQ(history.exitStatus, 1) << history.err;
        EXPECT_EQ(std::count(history.err.begin(), history.err.end(), '\n'), 1) << history.err;
        for (const std::string& part : {dir_.path(), std::string("plant_nowhere"), std::string("station_sync")})
            EXPECT_EQ(history.err.find(part), std::string::npos) << history.err;
    }
}

TEST_F(PlantCommandTest, PlantSyncSaysWhatIsLeftInTheOutbox)
{
    const test::CommandOutput none =
        test::runCommand({"plant-sync", "--journal", journal_, "--plant-journal", cluster_.connection()});
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_EQ(none.err, "pixadj plant-sync: " + journal_ + ": no such journal (yet)\n");

    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(2, n), "", journal_, true));
    cluster_.stop();
    const test::CommandOutput stopped =
        test::runCommand({"plant-sync", "--journal", journal_, "--plant-journal", cluster_.connection()});
    EXPECT_EQ(stopped.exitStatus, 1);
    EXPECT_EQ(stopped.out, "0 runs sent to the plant\n");
    EXPECT_NE(stopped.err.find("the runs not sent wait in the outbox"), std::string::npos) << stopped.err;
    cluster_.start();
    // A plant without a journal is made by a sync of a role that may.
    const test::CommandOutput sent =
        test::runCommand({"plant-sync", "--journal", journal_, "--plant-journal", cluster_.connection()});
    EXPECT_EQ(sent.exitStatus, 0) << sent.err;
    EXPECT_EQ(sent.out, "2 runs sent to the plant, 0 waiting\n");
}

TEST_F(PlantCommandTest, PlantSyncWatchSendsUntilSigtermAndEndsWell)
{
    test::initialisePlant(cluster_);
    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(2, n), "", journal_, true));
    const std::string log = dir_.file("sync.log");
    const std::string plant = cluster_.connection();
    const pid_t sync = fork();
    ASSERT_GE(sync, 0);
    if (sync == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDERR_FILENO);
        // Passes with no wait between them: the test never sleeps.
        execl(PIXADJ_BUILD_DIR "/pixadj", "pixadj", "plant-sync", "--watch", "--interval", "0", "--journal",
              journal_.c_str(), "--plant-journal", plant.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (test::waitingIn(journal_) != 0 && std::chrono::steady_clock::now() < giveUp)
        sched_yield();
    kill(sync, SIGTERM);
    int status = 0;
    waitpid(sync, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::ostringstream said;
    said << std::ifstream(log).rdbuf();
    EXPECT_EQ(said.str(), "pixadj plant-sync: 2 runs sent to the plant, 0 waiting\n");
    EXPECT_EQ(test::plantRuns(cluster_).size(), 2u);
}

} // namespace
} // namespace pixadj
