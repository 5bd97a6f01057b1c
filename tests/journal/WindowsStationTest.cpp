// A Windows station and the plant, as the line has them: pixadj.exe under
// Wine (the Windows build that PIXADJ_WINDOWS_BUILD names) makes the plant
// with plant-init, journals a run with the plant journal on and sends the
// outbox with plant-sync over TCP to a throwaway PostgreSQL cluster on
// 127.0.0.1, reading its password from %APPDATA%\postgresql\pgpass.conf;
// the Linux pixadj reads the plant. Each run arrives once, also when it is
// sent again, and a plant stopped in the middle of a sync loses nothing. The
// Windows build's ctest runs this Linux program (tests/windows).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PlantRig.h"
#include "PostgresCluster.h"
#include "journal/JournalSchema.h"
#include "journal/JournalWriter.h"
#include "platform/Environment.h"
#include "support/ShellLine.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

// Every role's password on the test's plant.
constexpr const char* PASSWORD = "station-link-0";

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// pixadj.exe under Wine in a process of its own, its output kept in files.
class WindowsCommand {
public:
    WindowsCommand(const std::string& program, const std::vector<std::string>& arguments, const std::string& dir)
        : out_(dir + "/command.out"), err_(dir + "/command.err")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words = {"wine", program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The station's libpq finds its own password file.
        std::vector<char*> environment;
        for (char** setting = environ; *setting; ++setting) {
            if (std::string(*setting).rfind("PGPASSFILE=", 0) != 0)
                environment.push_back(*setting);
        }
        environment.push_back(nullptr);
        if (posix_spawnp(&pid_, "wine", &actions, nullptr, argv.data(), environment.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~WindowsCommand()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Ctrl+C, as Wine hands SIGINT to a console program.
    void interrupt() const { kill(pid_, SIGINT); }

    // Its exit status once it has ended (-1 for a signal).
    int status()
    {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out() const { return fileText(out_); }
    std::string err() const { return fileText(err_); }

private:
    pid_t pid_ = -1;
    std::string out_;
    std::string err_;
};

class WindowsStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (windowsBuild_.empty())
            GTEST_SKIP() << "no Windows build to run (PIXADJ_WINDOWS_BUILD)";
        if (!cluster_.available())
            GTEST_SKIP() << "no throwaway PostgreSQL: " << cluster_.reason();
        cluster_.sql(std::string("ALTER ROLE pixadj PASSWORD '") + PASSWORD + "'");
        // The Linux side's password file, and the Windows station's where
        // libpq looks for it: %APPDATA%\postgresql\pgpass.conf.
        const std::string line = "127.0.0.1:" + std::to_string(cluster_.port()) + ":*:*:" + PASSWORD + "\n";
        std::ofstream(linuxPasswords_) << line;
        std::filesystem::permissions(linuxPasswords_,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        Environment::set("PGPASSFILE", linuxPasswords_);
        const passwd* user = getpwuid(geteuid());
        const std::string appData = Environment::value("WINEPREFIX") + "/drive_c/users/" +
                                    (user ? user->pw_name : Environment::value("USER")) + "/AppData/Roaming";
        ASSERT_TRUE(std::filesystem::is_directory(appData)) << appData << ": no %APPDATA% of the Wine prefix";
        std::filesystem::create_directories(appData + "/postgresql");
        windowsPasswords_ = appData + "/postgresql/pgpass.conf";
        std::ofstream(windowsPasswords_) << line;
    }

    void TearDown() override
    {
        if (!windowsPasswords_.empty())
            std::filesystem::remove(windowsPasswords_);
        Environment::unset("PGPASSFILE");
    }

    // The plant as a role sees it over TCP.
    std::string plant(const std::string& role) const
    {
        return "host=127.0.0.1 port=" + std::to_string(cluster_.port()) + " dbname=postgres user=" + role;
    }

    // A line of bash in the test's directory: "windows ARGUMENTS" runs
    // pixadj.exe, "windows_xp" the same program under the name the prefix
    // runs as Windows XP, both without the Linux side's PGPASSFILE; $PIXADJ
    // names the Linux command.
    test::ShellOutcome shell(const std::string& line) const
    {
        return test::runShellLine(dir_.path(), "windows() { env -u PGPASSFILE wine '" + windowsBuild_ +
                                                   "/pixadj.exe' \"$@\"; }; windows_xp() { env -u PGPASSFILE wine '" +
                                                   windowsBuild_ + "/pixadj-xp.exe' \"$@\"; }; " + line);
    }

    static std::string windows(const std::string& path) { return "Z:" + path; }

    const std::string windowsBuild_ = Environment::value("PIXADJ_WINDOWS_BUILD");
    test::PostgresCluster cluster_{test::PostgresCluster::Listen::Tcp};
    test::TemporaryDirectory dir_{"windows-station"};
    const std::string journal_ = dir_.file("station.sqlite");
    const std::string linuxPasswords_ = dir_.file("pgpass");
    std::string windowsPasswords_;
};

TEST_F(WindowsStationTest, PlantSyncSendsEachRunOnceAndLinuxReadsThem)
{
    const test::ShellOutcome init =
        shell("windows plant-init '" + plant("pixadj") + "' --sync-role sync --reader-role viewer");
    ASSERT_EQ(init.exitStatus, 0) << init.all();
    EXPECT_EQ(init.out, "the plant's journal is made, at version " + std::to_string(JournalSchema::currentVersion()) +
                            "\r\nthe plant's journal has its months up to " + test::monthFromNow(24) +
                            ": run pixadj plant-init again before then\r\nrole sync may add runs to the journal and "
                            "read it\r\nrole viewer may read the journal\r\n");
    cluster_.sql(std::string("ALTER ROLE sync PASSWORD '") + PASSWORD + "'; ALTER ROLE viewer PASSWORD '" + PASSWORD +
                 "'");

    // A run of the Windows module with the plant journal on, then runs of
    // other stations in the same journal.
    const std::string examples = PIXADJ_SOURCE_DIR "/examples";
    const test::ShellOutcome run =
        shell("cp '" + examples + "/STD.DAT' '" + examples + "/station.toml' . && PIXADJ_UI=recording " +
              "PIXADJ_SIM_STATE='" + windows(dir_.file("camera.state")) + "' PIXADJ_SIM_SCENARIO='" +
              windows(examples + "/scenarios/defects.toml") + "' windows run --settings station.toml " +
              "--mode 0 --driver sim --journal '" + windows(journal_) + "' --plant-journal '" + plant("sync") + "'");
    ASSERT_EQ(run.exitStatus, 0) << run.all();
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(3, n), "", journal_, true));

    const std::string sync =
        " plant-sync --journal '" + windows(journal_) + "' --plant-journal '" + plant("sync") + "'";
    const test::ShellOutcome first = shell("windows" + sync);
    EXPECT_EQ(first.exitStatus, 0) << first.all();
    EXPECT_EQ(first.out, "21 runs sent to the plant, 0 waiting\r\n");
    EXPECT_EQ(first.err, "");

    // Every run back in the outbox, as a sync stopped between the plant's
    // commit and the outbox's delete leaves them: the plant keeps each once.
    // From Windows XP, where the sync says the risk it takes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(journal_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO outbox (run) SELECT id FROM runs", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const test::ShellOutcome again = shell("windows_xp" + sync);
    EXPECT_EQ(again.exitStatus, 0) << again.all();
    EXPECT_EQ(again.out, "21 runs sent to the plant (21 it held already), 0 waiting\r\n");
    EXPECT_EQ(again.err, "pixadj plant-sync: PostgreSQL does not support Windows before Vista, and this PC runs "
                         "version 5.1 (XP): the plant is reached all the same, at the risk that its client fails "
                         "here\r\n");

    const std::vector<JournalEntry> journalled = test::stationRuns(journal_);
    EXPECT_EQ(test::byRunId(test::plantRuns(cluster_)), test::byRunId(journalled));
    // Linux reads the Windows station's runs from the plant as the station
    // journal holds them, and so does the Windows command.
    const test::ShellOutcome station = shell("\"$PIXADJ\" history --journal '" + journal_ + "' --json");
    const test::ShellOutcome linux = shell("\"$PIXADJ\" history --plant '" + plant("viewer") + "' --json");
    const test::ShellOutcome windowsRead = shell("windows history --plant '" + plant("viewer") + "' --json");
    ASSERT_EQ(station.exitStatus, 0) << station.all();
    ASSERT_EQ(linux.exitStatus, 0) << linux.all();
    ASSERT_EQ(windowsRead.exitStatus, 0) << windowsRead.all();
    EXPECT_EQ(nlohmann::json::parse(station.out).size(), 21u);
    EXPECT_EQ(nlohmann::json::parse(linux.out), nlohmann::json::parse(station.out));
    EXPECT_EQ(nlohmann::json::parse(windowsRead.out), nlohmann::json::parse(station.out));
}

TEST_F(WindowsStationTest, APlantStoppedInTheMiddleOfASyncLosesNothing)
{
    test::initialisePlant(cluster_);
    constexpr int RUNS = 12;
    constexpr int BEFORE_THE_STOP = 5;
    for (int n = 0; n < RUNS; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(4, n), "", journal_, true));
    // The plant takes five runs, then holds the sixth's statement on a lock
    // of the test's until it is stopped.
    cluster_.sql("CREATE FUNCTION gate() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (SELECT count(*) FROM runs) "
                 ">= " +
                 std::to_string(BEFORE_THE_STOP) +
                 " THEN PERFORM pg_advisory_lock(4242); END IF; RETURN NEW; END $$; CREATE TRIGGER gate BEFORE INSERT "
                 "ON runs FOR EACH ROW EXECUTE FUNCTION gate()");
    PGconn* holder = PQconnectdb(cluster_.connection().c_str());
    PQclear(PQexec(holder, "SELECT pg_advisory_lock(4242)"));

    const std::vector<std::string> sync = {
        "plant-sync", "--journal", windows(journal_), "--plant-journal", plant("pixadj"), "--statement-timeout", "60"};
    {
        WindowsCommand stopped(windowsBuild_ + "/pixadj.exe", sync, dir_.path());
        ASSERT_TRUE(test::eventually([&] {
            return cluster_.sql("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'pixadj plant-sync' "
                                "AND wait_event = 'advisory'") == "1";
        })) << stopped.err();
        cluster_.stop();
        EXPECT_EQ(stopped.status(), 1) << stopped.err();
        EXPECT_EQ(stopped.out(), std::to_string(BEFORE_THE_STOP) + " runs sent to the plant\r\n");
        EXPECT_NE(stopped.err().find("the runs not sent wait in the outbox"), std::string::npos) << stopped.err();
    }
    PQfinish(holder);
    cluster_.start();
    EXPECT_EQ(test::plantRuns(cluster_).size(), static_cast<std::size_t>(BEFORE_THE_STOP));
    EXPECT_EQ(test::waitingIn(journal_), RUNS - BEFORE_THE_STOP);

    // The sync that watches sends the rest and ends well on Ctrl+C.
    std::vector<std::string> watch = sync;
    watch.insert(watch.end(), {"--watch", "--interval", "0"});
    WindowsCommand watching(windowsBuild_ + "/pixadj.exe", watch, dir_.path());
    ASSERT_TRUE(test::eventually([&] { return cluster_.sql("SELECT count(*) FROM runs") == std::to_string(RUNS); }))
        << watching.err();
    watching.interrupt();
    EXPECT_EQ(watching.status(), 0) << watching.err();
    EXPECT_EQ(watching.err(), "pixadj plant-sync: " + std::to_string(RUNS - BEFORE_THE_STOP) +
                                  " runs sent to the plant, 0 waiting\r\n");
    EXPECT_EQ(test::waitingIn(journal_), 0);
    EXPECT_EQ(test::byRunId(test::plantRuns(cluster_)), test::byRunId(test::stationRuns(journal_)));
}

// A journal of another user (as root, the journal given to nobody): the
// Windows command takes its owner from the file's SID, which is then not its
// own, and makes no file beside it, as a reader of another user on Linux
// does: history reads it as it is, the sync refuses and says why.
TEST_F(WindowsStationTest, AJournalOfAnotherUserGetsNoFileBesideItFromTheStationsCommands)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the journal to another user needs root";
    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(JournalWriter::write(test::stationRun(5, n), "", journal_, true));
    std::filesystem::remove(journal_ + "-wal");
    std::filesystem::remove(journal_ + "-shm");
    ASSERT_EQ(chown(journal_.c_str(), 65534, 65534), 0);

    const test::ShellOutcome history = shell("windows history --journal '" + windows(journal_) + "' --json");
    ASSERT_EQ(history.exitStatus, 0) << history.all();
    EXPECT_EQ(nlohmann::json::parse(history.out).size(), 2u);
    const test::ShellOutcome sync =
        shell("windows plant-sync --journal '" + windows(journal_) + "' --plant-journal '" + plant("pixadj") + "'");
    EXPECT_EQ(sync.exitStatus, 1) << sync.all();
    EXPECT_NE(sync.err.find("its write-ahead files (-wal, -shm) are not there, and they would be this user's"),
              std::string::npos)
        << sync.err;
    EXPECT_FALSE(std::filesystem::exists(journal_ + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(journal_ + "-shm"));
    EXPECT_EQ(test::waitingIn(journal_), 2);
}

} // namespace
} // namespace pixadj
