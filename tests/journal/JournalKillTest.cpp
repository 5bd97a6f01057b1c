// A station process killed (SIGKILL) in the middle of a run's transaction
// leaves a journal that passes SQLite's integrity check and holds every run
// it committed whole, and nothing of the one it was writing.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "journal/sqlite/StationJournal.h"
#include "journal/view/StationHistory.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

// Each run this large keeps the writer inside its transaction for most of
// its time, so that the kill lands there.
constexpr uint32_t DEFECTS_PER_RUN = 40000;

JournalEntry bigRun(int n)
{
    JournalEntry e;
    e.runId = "run-" + std::to_string(n);
    e.startedAtMs = n;
    e.serial = "SIM00001";
    e.result = 1;
    for (uint32_t i = 0; i < DEFECTS_PER_RUN; ++i)
        e.defects.push_back({1, i % 3904, i / 3904, 100, 1000, 0, false});
    e.found = DEFECTS_PER_RUN;
    return e;
}

// Appends runs until killed, one byte on the pipe after each commit.
[[noreturn]] void writeUntilKilled(const std::string& path, int pipe)
{
    try {
        StationJournal journal(path);
        for (int n = 0;; ++n) {
            if (!journal.append(bigRun(n)))
                _exit(4);
            const char committed = 'c';
            if (write(pipe, &committed, 1) != 1)
                _exit(3);
        }
    } catch (...) {
        _exit(2);
    }
}

class JournalKillTest : public ::testing::TestWithParam<int> {};

TEST_P(JournalKillTest, LeavesAValidJournalWithoutAHalfRun)
{
    const int commitsBeforeKill = GetParam();
    test::TemporaryDirectory dir("journal-kill");
    const std::string path = dir.file("station.sqlite");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(fds[0]);
        writeUntilKilled(path, fds[1]);
    }
    close(fds[1]);
    // Killed at once after a commit: inside the next run's transaction.
    for (int i = 0; i < commitsBeforeKill; ++i) {
        char committed = 0;
        ASSERT_EQ(read(fds[0], &committed, 1), 1) << "the writer stopped after " << i << " runs";
    }
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    StationJournal journal(path);
    EXPECT_EQ(journal.integrity(), "ok");
    const std::vector<JournalEntry> runs = StationHistory(path).runs({});
    // The commits reported, and at most the one that ended as the kill came.
    EXPECT_GE(runs.size(), static_cast<std::size_t>(commitsBeforeKill));
    EXPECT_LE(runs.size(), static_cast<std::size_t>(commitsBeforeKill) + 1);
    for (const JournalEntry& run : runs)
        EXPECT_EQ(run.defects.size(), DEFECTS_PER_RUN) << run.runId;
    // The journal takes the next run as before.
    EXPECT_TRUE(journal.append(bigRun(1000)));
}

INSTANTIATE_TEST_SUITE_P(Commits, JournalKillTest, ::testing::Values(1, 2, 5));

} // namespace
} // namespace pixadj
