// The station journal on its own: what goes in comes back, filters take the
// runs they name, the schema migrates and refuses what it does not know, and
// a journal that cannot be written is one line on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <sqlite3.h>

#include "camera/RunRecord.h"
#include "journal/JournalError.h"
#include "journal/JournalSchema.h"
#include "journal/JournalWriter.h"
#include "journal/sqlite/SqliteDatabase.h"
#include "journal/sqlite/SqliteSchema.h"
#include "journal/sqlite/StationJournal.h"
#include "journal/view/StationHistory.h"
#include "journal/view/StationOutbox.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/FakeWallClock.h"
#include "support/FileSizeLimit.h"
#include "support/HelperProcess.h"
#include "support/NetworkShareFolder.h"
#include "support/TemporaryDirectory.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

constexpr int64_t DAY_MS = 86'400'000;
constexpr int64_t JAN_1_2024_MS = 1'704'067'200'000;

JournalEntry entry(const std::string& id, const std::string& serial, int64_t startedAtMs, uint32_t station,
                   int32_t result)
{
    JournalEntry e;
    e.runId = id;
    e.startedAtMs = startedAtMs;
    e.station = station;
    e.maker = "OVXIM";
    e.model = "T740 (simulated)";
    e.serial = serial;
    e.result = result;
    e.message = result == RESULT_OK ? "No Error" : "failed";
    e.defects = {{1, 10, 20, 300, 1200, 0x01, false}, {1, 3899, 2615, 0, 1100, 0x80, true}};
    e.found = 2;
    e.readBack = 1;
    e.newCount = 1;
    e.checked = 0;
    e.durationMs = 1234.5;
    e.reportPath = "/reports/" + id + ".json";
    return e;
}

class StationJournalTest : public ::testing::Test {
protected:
    // The waits for another process's lock pass in no real time.
    test::FakeWallClock wallClock_;
    test::TemporaryDirectory dir_{"journal"};
    std::string path_ = dir_.file("station.sqlite");
};

TEST_F(StationJournalTest, WhatGoesInComesBackOnceAndInTimeOrder)
{
    const JournalEntry later = entry("b", "SIM00002", JAN_1_2024_MS + 5, 2, 17002);
    const JournalEntry earlier = entry("a", "SIM00001", JAN_1_2024_MS, 1, RESULT_OK);
    {
        StationJournal journal(path_);
        EXPECT_TRUE(journal.append(later));
        EXPECT_TRUE(journal.append(earlier));
        // The same run id again (a run sent twice) is kept once.
        EXPECT_FALSE(journal.append(later));
    }
    StationHistory journal(path_);
    EXPECT_EQ(journal.runs({}), (std::vector<JournalEntry>{earlier, later}));
    HistoryFilter withoutDefects;
    withoutDefects.withDefects = false;
    const std::vector<JournalEntry> runs = journal.runs(withoutDefects);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].defects.empty());
    EXPECT_EQ(runs[0].found, 2u);
    EXPECT_EQ(StationJournal(path_).integrity(), "ok");
}

struct FilterCase {
    const char* name;
    std::function<void(HistoryFilter&)> set;
    std::vector<std::string> ids;
};

const FilterCase FILTERS[] = {
    {"everything", [](HistoryFilter&) {}, {"a", "b", "c", "d"}},
    {"a serial", [](HistoryFilter& f) { f.serial = "SIM00002"; }, {"b", "d"}},
    {"an unknown serial", [](HistoryFilter& f) { f.serial = "SIM00009"; }, {}},
    {"since a day, inclusive", [](HistoryFilter& f) { f.sinceMs = JAN_1_2024_MS + DAY_MS; }, {"b", "c", "d"}},
    {"until a day, exclusive", [](HistoryFilter& f) { f.untilMs = JAN_1_2024_MS + 2 * DAY_MS; }, {"a", "b"}},
    {"a station", [](HistoryFilter& f) { f.station = 3; }, {"c"}},
    {"failures only", [](HistoryFilter& f) { f.failuresOnly = true; }, {"b", "d"}},
    {"serial, period and failures",
     [](HistoryFilter& f) {
         f.serial = "SIM00002";
         f.sinceMs = JAN_1_2024_MS + 2 * DAY_MS;
         f.failuresOnly = true;
     },
     {"d"}},
};

using JournalFilter = test::WithCase<StationJournalTest, FilterCase>;

TEST_P(JournalFilter, TakesTheRunsItNames)
{
    {
        StationJournal journal(path_);
        for (const JournalEntry& e : {entry("a", "SIM00001", JAN_1_2024_MS, 1, RESULT_OK),
                                      entry("b", "SIM00002", JAN_1_2024_MS + DAY_MS, 1, 17002),
                                      entry("c", "SIM00001", JAN_1_2024_MS + 2 * DAY_MS, 3, RESULT_OK),
                                      entry("d", "SIM00002", JAN_1_2024_MS + 3 * DAY_MS, 2, 135)})
            ASSERT_TRUE(journal.append(e));
    }
    StationHistory journal(path_);
    HistoryFilter filter;
    GetParam().set(filter);
    std::vector<std::string> ids;
    for (const JournalEntry& e : journal.runs(filter))
        ids.push_back(e.runId);
    EXPECT_EQ(ids, GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(Filters, JournalFilter, ::testing::ValuesIn(FILTERS), test::CaseName());

// The journals earlier pixadj modules made, version by version: the SQL
// they ran, and a run as they wrote it.
const char* const EARLIER_SCHEMAS[] = {
    "CREATE TABLE runs (id INTEGER PRIMARY KEY, run_id TEXT NOT NULL UNIQUE, started_at_ms INTEGER NOT NULL, "
    "station INTEGER NOT NULL, maker TEXT NOT NULL, model TEXT NOT NULL, serial TEXT NOT NULL, mode INTEGER NOT NULL, "
    "adjust_kind INTEGER NOT NULL, result INTEGER NOT NULL, message TEXT NOT NULL, found INTEGER NOT NULL, "
    "read_back INTEGER NOT NULL, new_count INTEGER NOT NULL, checked INTEGER NOT NULL, duration_ms REAL NOT NULL, "
    "report_path TEXT NOT NULL);"
    "CREATE INDEX runs_by_time ON runs (started_at_ms);"
    "CREATE INDEX runs_by_serial ON runs (serial, started_at_ms);"
    "CREATE TABLE defects (run INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE, seq INTEGER NOT NULL, "
    "compensation INTEGER NOT NULL, x INTEGER NOT NULL, y INTEGER NOT NULL, level INTEGER NOT NULL, "
    "reference INTEGER NOT NULL, flags INTEGER NOT NULL, from_camera INTEGER NOT NULL, PRIMARY KEY (run, seq)) "
    "WITHOUT ROWID;",
    "CREATE INDEX runs_by_station ON runs (station, started_at_ms);",
    "CREATE TABLE outbox (run INTEGER PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE);",
};

void makeEarlierJournal(const std::string& path, int version)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "PRAGMA journal_mode = WAL; BEGIN;";
    for (int v = 0; v < version; ++v)
        sql += EARLIER_SCHEMAS[v];
    sql += "INSERT INTO runs VALUES (1, 'old', 1704067200000, 4, 'OVXIM', 'T740', 'SIM00007', 0, 0, 1, 'No Error', 2, "
           "1, 1, 0, 1500.5, '/reports/old.json');"
           "INSERT INTO defects VALUES (1, 0, 1, 10, 20, 300, 1200, 1, 0), (1, 1, 1, 3899, 2615, 0, 1100, 128, 1);"
           "PRAGMA user_version = " +
           std::to_string(version) + "; COMMIT;";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

int userVersion(const std::string& path)
{
    SqliteDatabase db(path, SqliteDatabase::Access::Read);
    return SqliteSchema::version(db);
}

class EarlierJournal : public StationJournalTest, public ::testing::WithParamInterface<int> {};

TEST_P(EarlierJournal, IsReadAsItIsAndMigratedByTheNextRunWithItsRunKept)
{
    const int version = GetParam();
    makeEarlierJournal(path_, version);
    JournalEntry old = entry("old", "SIM00007", JAN_1_2024_MS, 4, RESULT_OK);
    old.model = "T740";
    old.durationMs = 1500.5;
    {
        StationHistory reader(path_);
        EXPECT_EQ(reader.runs({}), std::vector<JournalEntry>{old});
    }
    EXPECT_EQ(userVersion(path_), version);

    {
        StationJournal journal(path_);
        EXPECT_TRUE(journal.append(entry("new", "SIM00008", JAN_1_2024_MS + DAY_MS, 4, RESULT_OK), true));
        EXPECT_EQ(journal.integrity(), "ok");
    }
    EXPECT_EQ(userVersion(path_), JournalSchema::currentVersion());
    StationHistory reader(path_);
    const std::vector<JournalEntry> runs = reader.runs({});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], old);
    EXPECT_EQ(StationOutbox(path_).count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, EarlierJournal, ::testing::Values(1, 2, 3));

TEST_F(StationJournalTest, ANewJournalIsInWalModeAtTheCurrentSchema)
{
    {
        StationJournal journal(path_);
    }
    EXPECT_EQ(userVersion(path_), JournalSchema::currentVersion());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(StationJournalTest, NoJournalToReadIsAnErrorThatMakesNoFile)
{
    EXPECT_THROW(StationHistory{path_}, JournalError);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

struct Unwritable {
    const char* name;
    // Spoils the journal at path before the write, and holds what it needs
    // (a lock, a limit) while the write happens.
    std::function<void(const std::string& path, const std::function<void()>& write)> around;
    const char* reason; // in the warning
};

void withLock(const std::string& path, const std::function<void()>& write)
{
    {
        StationJournal journal(path);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    write();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

const Unwritable UNWRITABLE[] = {
    {"not a database",
     [](const std::string& path, const std::function<void()>& write) {
         std::ofstream(path) << std::string(4096, 'x');
         write();
     },
     "file is not a database"},
    {"locked by another station process", withLock, "database is locked"},
    {"a newer schema",
     [](const std::string& path, const std::function<void()>& write) {
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         write();
     },
     "newer than this module's"},
    {"a full disk",
     [](const std::string& path, const std::function<void()>& write) {
         {
             StationJournal journal(path);
         }
         const test::FileSizeLimit limit(std::filesystem::file_size(path));
         if (!limit.applied())
             GTEST_SKIP() << "no file size limit on this system";
         write();
     },
     "disk"},
    {"a directory that is not there", [](const std::string&, const std::function<void()>& write) { write(); },
     "unable to open"},
    {"a directory", [](const std::string&, const std::function<void()>& write) { write(); }, "unable to open"},
    {"on a network share", [](const std::string&, const std::function<void()>& write) { write(); },
     "on a network share, where SQLite's write-ahead log does not work"},
};

// Where each case's journal is: the fixture's, or one that the case names.
std::optional<std::string> unwritablePath(const std::string& name, const test::TemporaryDirectory& dir,
                                          const std::string& journal)
{
    if (name == "a directory that is not there")
        return dir.file("missing") + "/station.sqlite";
    if (name == "a directory")
        return dir.path();
    if (name == "on a network share") {
        const std::optional<std::string> share = test::networkShareFolder();
        if (!share)
            return std::nullopt;
        return *share + "journal-" + std::filesystem::path(dir.path()).filename().string() + ".sqlite";
    }
    return journal;
}

using UnwritableJournal = test::WithCase<StationJournalTest, Unwritable>;

TEST_P(UnwritableJournal, IsOneWarningAndNoRun)
{
    const Unwritable& spoilt = GetParam();
    const std::optional<std::string> where = unwritablePath(spoilt.name, dir_, path_);
    if (!where)
        GTEST_SKIP() << "no network share on this machine";
    const std::string& path = *where;
    RunRecord record;
    record.ran = true;
    record.result = RESULT_OK;
    // Many defects, so that the run is far larger than what the full disk takes.
    record.compensations.resize(1);
    record.compensations[0].defects.resize(20000);
    bool written = true;
    std::string warning;
    spoilt.around(path, [&] {
        ::testing::internal::CaptureStderr();
        written = JournalWriter::write(record, "", path);
        warning = ::testing::internal::GetCapturedStderr();
    });
    if (IsSkipped())
        return;
    EXPECT_FALSE(written);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_EQ(warning.rfind("pixadj: run not journalled: ", 0), 0u) << warning;
    EXPECT_NE(warning.find(spoilt.reason), std::string::npos) << warning;
}

INSTANTIATE_TEST_SUITE_P(Journals, UnwritableJournal, ::testing::ValuesIn(UNWRITABLE), test::CaseName());

// A value of a journal that its field cannot hold, as a tampered or
// damaged journal may have it.
struct Tampered {
    const char* name;
    const char* update;
    const char* message;
};

const Tampered TAMPERED[] = {
    {"a text for a count", "UPDATE runs SET found = 'many'", "column found: value 'many' is not a whole number"},
    {"a negative count", "UPDATE runs SET found = -1",
     "column found: value -1 is not a whole number from 0 to 4294967295"},
    {"a station past its range", "UPDATE runs SET station = 4294967296",
     "column station: value 4294967296 is not a whole number from 0 to 4294967295"},
    {"a text for the start", "UPDATE runs SET started_at_ms = 'yesterday'",
     "column started_at_ms: value 'yesterday' is not a whole number"},
    {"a text for a duration", "UPDATE runs SET duration_ms = 'long'",
     "column duration_ms: value 'long' is not a number"},
    {"a level past 16 bits", "UPDATE defects SET level = 70000",
     "column level: value 70000 is not a whole number from 0 to 65535"},
    {"a control character in a text for a flag", "UPDATE defects SET from_camera = 'y' || char(27)",
     "column from_camera: value 'y\\x1B' is not a whole number"},
};

using TamperedJournal = test::WithCase<StationJournalTest, Tampered>;

TEST_P(TamperedJournal, IsReadAsAJournalErrorThatNamesTheColumnAndTheValue)
{
    {
        StationJournal journal(path_);
        ASSERT_TRUE(journal.append(entry("a", "SIM00001", JAN_1_2024_MS, 1, RESULT_OK)));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, GetParam().update, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    try {
        (void)StationHistory(path_).runs({});
        ADD_FAILURE() << "read without a failure";
    } catch (const JournalError& failure) {
        EXPECT_NE(std::string(failure.what()).find(GetParam().message), std::string::npos) << failure.what();
        EXPECT_EQ(std::string(failure.what()).rfind(path_ + ": ", 0), 0u) << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Values, TamperedJournal, ::testing::ValuesIn(TAMPERED), test::CaseName());

RunRecord smallRun()
{
    RunRecord record;
    record.ran = true;
    record.result = RESULT_OK;
    record.compensations.resize(1);
    record.compensations[0].defects.resize(3);
    return record;
}

uint32_t runsIn(const std::string& path)
{
    StationHistory journal(path);
    return static_cast<uint32_t>(journal.runs({}).size());
}

// A journal's name is a file's name on both systems, never one of SQLite's
// URIs, which Debian's library reads by default with their options
// (read-only, another VFS) taken from the name: where the system takes the
// name, the run is in the file of that name; none goes to the file a URI
// names.
TEST(JournalName, ThatStartsWithFileIsAFileNameAndNeverAUri)
{
    const test::WorkDir dir;
    for (const char* name :
         {"file:journal.sqlite", "file:journal.sqlite?mode=ro", "file:journal.sqlite?vfs=unix-none"}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        const bool written = JournalWriter::write(smallRun(), "", name);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(std::filesystem::exists(dir.file("journal.sqlite")));
        if (written)
            EXPECT_EQ(runsIn(name), 1u);
        else
            EXPECT_NE(warning.find("unable to open"), std::string::npos) << warning;
    }
}

// Another station's connection holding the file's lock, in this process.
struct Holder {
    const char* name;
    bool journalFirst; // the journal exists (in WAL mode) before the lock is taken
    const char* lock;
};

const Holder HOLDERS[] = {
    // A new file that another station's first run holds in its first
    // transaction: the switch to WAL waits for it too, which SQLite's busy
    // handler does not.
    {"another station's first run on the new file", false, "BEGIN IMMEDIATE"},
    {"another station's run", true, "BEGIN IMMEDIATE"},
    {"a reader that holds the whole file", true, "BEGIN EXCLUSIVE"},
};

using LockedJournal = test::WithCase<StationJournalTest, Holder>;

TEST_P(LockedJournal, IsWaitedForUntilItsLockIsFreeThenTheRunIsJournalled)
{
    if (GetParam().journalFirst) {
        StationJournal journal(path_);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, GetParam().lock, nullptr, nullptr, nullptr), SQLITE_OK);
    // The other run ends after 300 ms of the writer's waiting.
    wallClock_.onSleep([&](int64_t sleptMs) {
        if (sleptMs >= 300 && other) {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            other = nullptr;
        }
    });
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(JournalWriter::write(smallRun(), "", path_));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(other, nullptr) << "the run did not wait for the lock";
    sqlite3_close(other);
    EXPECT_GE(wallClock_.sleptMs(), 300);
    EXPECT_EQ(runsIn(path_), 1u);
}

INSTANTIATE_TEST_SUITE_P(Holders, LockedJournal, ::testing::ValuesIn(HOLDERS), test::CaseName());

TEST_F(StationJournalTest, ALockIsWaitedForInRealTimeWhateverTheProtocolsTimeScale)
{
    // The protocol's waits are free (PIXADJ_TIME_SCALE=0 does the same):
    // the lock's wait is still its second of real time.
    const test::FakeClock protocolClock;
    {
        StationJournal journal(path_);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(JournalWriter::write(smallRun(), "", path_));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("database is locked"), std::string::npos);
    sqlite3_close(other);
    EXPECT_GE(wallClock_.sleptMs(), SqliteDatabase::LOCK_WAIT_MS);
    EXPECT_LE(wallClock_.sleptMs(), SqliteDatabase::LOCK_WAIT_MS + 100);
    EXPECT_TRUE(protocolClock.waits().empty());
}

// A station: waits for the test's word, then journals one run into the
// journal its argument names, on the real clock.
TEST(StationHelper, JournalsOneRunWhenTold)
{
    const std::optional<std::string> path = test::HelperProcess::argument();
    if (!path)
        GTEST_SKIP() << "a helper of StationJournalTest";
    test::HelperProcess::waitForInputEnd();
    EXPECT_TRUE(JournalWriter::write(smallRun(), "", *path));
}

TEST_F(StationJournalTest, TwelveStationProcessesFirstRunsAtOnceAreAllJournalled)
{
    // Each its own process, started together on a new file.
    constexpr int STATIONS = 12;
    std::vector<std::unique_ptr<test::HelperProcess>> stations;
    for (int i = 0; i < STATIONS; ++i)
        stations.push_back(std::make_unique<test::HelperProcess>("StationHelper.JournalsOneRunWhenTold", path_));
    for (const auto& station : stations)
        station->closeInput();
    for (const auto& station : stations)
        EXPECT_TRUE(station->endedWell());
    EXPECT_EQ(runsIn(path_), static_cast<uint32_t>(STATIONS));
}

} // namespace
} // namespace pixadj
