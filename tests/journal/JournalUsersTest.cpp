// A journal shared by users of the line (run as root, the test takes two
// throwaway users and groups of its own): an engineer's history, of the
// station's group or of another, or a plant sync of another user, leaves
// nothing beside the journal that the station's next run cannot use, and
// the run after the read is journalled; a history read while the station
// writes loses nothing, and one that finds the WAL's index in need of a
// recovery it may not make waits for the station's connection to make it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PlantRig.h"
#include "journal/JournalWriter.h"
#include "journal/sqlite/SqliteDatabase.h"
#include "journal/view/StationHistory.h"
#include "journal/view/StationOutbox.h"
#include "support/CaseName.h"
#include "support/FakeWallClock.h"
#include "support/TemporaryDirectory.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

// The throwaway ids: a group the station shares, the station's user, and an
// engineer's (with a group of its own).
constexpr gid_t LINE_GROUP = 64101;
constexpr uid_t STATION = 64102;
constexpr uid_t ENGINEER = 64103;
constexpr gid_t ENGINEER_GROUP = 64103;

struct User {
    uid_t uid;
    gid_t gid;
    bool inLineGroup;
    mode_t umask;
};

const User STATION_USER{STATION, LINE_GROUP, true, 002};

// A process of the user's that runs fn and ends with what it returns (true: 0).
pid_t startAs(const User& user, const std::function<bool()>& fn)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const gid_t groups[] = {LINE_GROUP};
        if (setgroups(user.inLineGroup ? 1 : 0, groups) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
            _exit(3);
        umask(user.umask);
        bool done = false;
        try {
            done = fn();
        } catch (...) {
        }
        _exit(done ? 0 : 1);
    }
    return pid;
}

// The status a process ended with (128 when it did not end by itself).
int endOf(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// What fn returns (true: 0) in a process of the user's.
int as(const User& user, const std::function<bool()>& fn)
{
    return endOf(startAs(user, fn));
}

struct Sharing {
    const char* name;
    User reader;
    mode_t directory;  // the journal's folder, of root and the line's group
    mode_t journal;    // the journal file, of the station and the line's group
    bool walFilesGone; // the journal as a module before persistent WAL files left it
    bool sync;         // the reader is a plant sync (which writes the outbox) rather than a history
};

const User ENGINEER_OF_THE_LINE{ENGINEER, ENGINEER_GROUP, true, 022};
const User ENGINEER_OF_ANOTHER_GROUP{ENGINEER, ENGINEER_GROUP, false, 022};

const Sharing SHARINGS[] = {
    {"history of the station's group", ENGINEER_OF_THE_LINE, 02775, 0664, false, false},
    {"history of another group, the station's journal 0644", ENGINEER_OF_ANOTHER_GROUP, 02775, 0644, false, false},
    {"history of another user in a folder anyone may write", ENGINEER_OF_ANOTHER_GROUP, 01777, 0644, false, false},
    {"history before the station made the WAL files, folder anyone may write", ENGINEER_OF_ANOTHER_GROUP, 01777, 0644,
     true, false},
    {"history of the station's group before the WAL files", ENGINEER_OF_THE_LINE, 02775, 0664, true, false},
    {"plant sync of the station's group", ENGINEER_OF_THE_LINE, 02775, 0664, false, true},
    {"plant sync of another group in a folder anyone may write", ENGINEER_OF_ANOTHER_GROUP, 01777, 0644, false, true},
    {"plant sync before the WAL files", ENGINEER_OF_THE_LINE, 02775, 0664, true, true},
};

class JournalUsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root, to take the station's and an engineer's users";
        chmod(dir_.path().c_str(), 0755);
        std::filesystem::create_directory(folder_);
    }

    void share(mode_t directory)
    {
        ASSERT_EQ(chown(folder_.c_str(), 0, LINE_GROUP), 0);
        ASSERT_EQ(chmod(folder_.c_str(), directory), 0);
    }

    // The station's run n, as its own user.
    bool stationRun(int n, bool forThePlant = false)
    {
        return as(STATION_USER,
                  [&] { return JournalWriter::write(test::stationRun(3, n), "", journal_, forThePlant); }) == 0;
    }

    // Files beside the journal that the station does not own.
    std::vector<std::string> othersFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            struct stat file {};
            stat(entry.path().c_str(), &file);
            if (file.st_uid != STATION)
                files.push_back(entry.path().filename().string());
        }
        return files;
    }

    test::TemporaryDirectory dir_{"journal-users"};
    std::string folder_ = dir_.file("line");
    std::string journal_ = folder_ + "/station.sqlite";
};

using SharedJournal = test::WithCase<JournalUsersTest, Sharing>;

TEST_P(SharedJournal, AReaderOfAnotherUserLeavesTheStationsNextRunJournalled)
{
    const Sharing& sharing = GetParam();
    share(sharing.directory);
    ASSERT_TRUE(stationRun(0, true));
    ASSERT_EQ(chown(journal_.c_str(), STATION, LINE_GROUP), 0);
    ASSERT_EQ(chmod(journal_.c_str(), sharing.journal), 0);
    for (const char* wal : {"-wal", "-shm"}) {
        ASSERT_TRUE(std::filesystem::exists(journal_ + wal)) << "the writer kept no " << wal;
        if (sharing.walFilesGone)
            std::filesystem::remove(journal_ + wal);
        else
            chmod((journal_ + wal).c_str(), sharing.journal);
    }

    const int read = as(sharing.reader, [&] {
        if (sharing.sync) {
            StationOutbox outbox(journal_);
            outbox.remove({1});
            return outbox.count() == 0;
        }
        return StationHistory(journal_).runs({}).size() == 1;
    });
    // A sync that may not write the journal (not of its group, or before the
    // WAL's files, which it would make its own) fails, and changes nothing.
    const bool mayWrite = sharing.reader.inLineGroup && sharing.journal == 0664 && !sharing.walFilesGone;
    EXPECT_EQ(read, !sharing.sync || mayWrite ? 0 : 1);
    EXPECT_EQ(othersFiles(), std::vector<std::string>{});

    EXPECT_TRUE(stationRun(1)) << "the station's run after the read is not journalled";
    EXPECT_EQ(test::stationRuns(journal_).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sharings, SharedJournal, ::testing::ValuesIn(SHARINGS), test::CaseName());

TEST_F(JournalUsersTest, AHistoryReadWhileTheStationWritesLosesNothing)
{
    constexpr int RUNS = 40;
    share(02775);
    ASSERT_TRUE(stationRun(0));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t station = fork();
    ASSERT_GE(station, 0);
    if (station == 0) {
        close(go[0]);
        // The reader starts as the station does.
        close(go[1]);
        _exit(as(STATION_USER, [&] {
            bool all = true;
            for (int n = 1; n < RUNS; ++n)
                all = JournalWriter::write(test::stationRun(3, n), "", journal_) && all;
            return all;
        }));
    }
    close(go[1]);
    char started = 0;
    (void)read(go[0], &started, 1);
    close(go[0]);
    const int reads = as(ENGINEER_OF_THE_LINE, [&] {
        // Each read a whole prefix of the station's runs, none fewer than the last.
        std::size_t last = 0;
        for (int i = 0; i < 200 && last < RUNS; ++i) {
            const std::size_t now = StationHistory(journal_).runs({}).size();
            if (now < last)
                return false;
            last = now;
        }
        return true;
    });
    int status = 0;
    waitpid(station, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station's run was not journalled";
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(test::stationRuns(journal_).size(), static_cast<std::size_t>(RUNS));
    EXPECT_EQ(othersFiles(), std::vector<std::string>{});
}

// A reader of another group, which may read the WAL's index (-shm) but not
// write it, that finds the index's header in need of a recovery (all zeros,
// as a connection that makes the index leaves it for a moment while the
// station's connections open and close) may not make the recovery itself:
// it waits as for a lock, the station's open connection recovers the index
// in the meantime, and the reader then reads the runs, once each.
struct RecoveryReader {
    const char* name;
    // The runs of the journal as the reader reads them.
    std::size_t (*runs)(const std::string& journal);
};

const RecoveryReader RECOVERY_READERS[] = {
    // Its first read is a statement's first step (the schema's version).
    {"a history", [](const std::string& journal) { return StationHistory(journal).runs({}).size(); }},
    // Its first read is a statement's preparation, which reads the schema.
    {"a statement prepared first",
     [](const std::string& journal) {
         SqliteDatabase database(journal, SqliteDatabase::Access::Read);
         SqliteStatement count = database.prepare("SELECT count(*) FROM runs");
         return count.step() ? static_cast<std::size_t>(count.integer(0)) : std::size_t{0};
     }},
};

using WalIndexRecovery = test::WithCase<JournalUsersTest, RecoveryReader>;

TEST_P(WalIndexRecovery, AReaderThatMayNotRecoverTheWalIndexWaitsForTheStationToRecoverIt)
{
    share(02775);
    ASSERT_TRUE(stationRun(0));
    ASSERT_TRUE(stationRun(1));
    int ask[2];
    int answer[2];
    ASSERT_EQ(pipe(ask), 0);
    ASSERT_EQ(pipe(answer), 0);
    // The station's connection, held open so that the index is one a reader
    // takes as it is; each byte asked for is a read of its own, which
    // recovers the index, and the same byte back once it is done.
    const pid_t station = startAs(STATION_USER, [&] {
        close(ask[1]);
        close(answer[0]);
        SqliteDatabase database(journal_, SqliteDatabase::Access::Write);
        char byte = 'o';
        bool answered = write(answer[1], &byte, 1) == 1;
        while (answered && read(ask[0], &byte, 1) == 1) {
            database.execute("SELECT count(*) FROM sqlite_schema");
            answered = write(answer[1], &byte, 1) == 1;
        }
        return answered;
    });
    ASSERT_GE(station, 0);
    close(ask[0]);
    close(answer[1]);
    char opened = 0;
    ASSERT_EQ(read(answer[0], &opened, 1), 1) << "the station's connection did not open";

    // Both copies of the index's header (48 bytes each, at its start).
    const int shm = open((journal_ + "-shm").c_str(), O_WRONLY);
    ASSERT_GE(shm, 0);
    const std::array<char, 96> zeros{};
    ASSERT_EQ(pwrite(shm, zeros.data(), zeros.size(), 0), static_cast<ssize_t>(zeros.size()));
    close(shm);

    const int reader = as(ENGINEER_OF_ANOTHER_GROUP, [&] {
        test::FakeWallClock clock;
        // The first wait lets the station's connection recover the index.
        clock.onSleep([&](int64_t) {
            char byte = 'r';
            if (clock.sleeps() == 1 && write(ask[1], &byte, 1) == 1)
                (void)read(answer[0], &byte, 1);
        });
        return GetParam().runs(journal_) == 2 && clock.sleeps() == 1;
    });
    close(ask[1]);
    close(answer[0]);
    EXPECT_EQ(endOf(station), 0) << "the station's connection failed";
    EXPECT_EQ(reader, 0) << "the reader failed, read a run twice, or did not wait";
    EXPECT_EQ(othersFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Readers, WalIndexRecovery, ::testing::ValuesIn(RECOVERY_READERS), test::CaseName());

} // namespace
} // namespace pixadj
