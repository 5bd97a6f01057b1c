// A station process killed (SIGKILL; on Windows TerminateProcess) in the
// middle of a run's transaction leaves a journal that passes SQLite's
// integrity check and holds every run it committed whole, and nothing of the
// one it was writing.
#include <gtest/gtest.h>

#include "journal/sqlite/StationJournal.h"
#include "journal/view/StationHistory.h"
#include "support/HelperProcess.h"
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

// The writer: appends runs to the journal its argument names until killed,
// saying "committed" after each commit.
TEST(JournalWriterHelper, AppendsUntilKilled)
{
    const std::optional<std::string> path = test::HelperProcess::argument();
    if (!path)
        GTEST_SKIP() << "a helper of JournalKillTest";
    StationJournal journal(*path);
    for (int n = 0;; ++n) {
        ASSERT_TRUE(journal.append(bigRun(n)));
        test::HelperProcess::say("committed");
    }
}

class JournalKillTest : public ::testing::TestWithParam<int> {};

TEST_P(JournalKillTest, LeavesAValidJournalWithoutAHalfRun)
{
    const int commitsBeforeKill = GetParam();
    test::TemporaryDirectory dir("journal-kill");
    const std::string path = dir.file("station.sqlite");
    {
        test::HelperProcess writer("JournalWriterHelper.AppendsUntilKilled", path);
        // Killed at once after a commit: inside the next run's transaction.
        for (int i = 0; i < commitsBeforeKill; ++i)
            ASSERT_EQ(writer.heard(), "committed") << "the writer stopped after " << i << " runs";
        ASSERT_TRUE(writer.kill()) << "the writer had ended before the kill";
    }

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
