// The station journal on its own: what goes in comes back, filters take the
// runs they name, the schema migrates and refuses what it does not know, and
// a journal that cannot be written is one line on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sqlite3.h>

#include "camera/RunRecord.h"
#include "journal/JournalError.h"
#include "journal/JournalWriter.h"
#include "journal/sqlite/JournalSchema.h"
#include "journal/sqlite/StationJournal.h"
#include "support/CaseName.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryDirectory.h"
#include "support/WithCase.h"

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
    test::TemporaryDirectory dir_{"journal"};
    std::string path_ = dir_.file("station.sqlite");
};

TEST_F(StationJournalTest, WhatGoesInComesBackOnceAndInTimeOrder)
{
    const JournalEntry later = entry("b", "SIM00002", JAN_1_2024_MS + 5, 2, 17002);
    const JournalEntry earlier = entry("a", "SIM00001", JAN_1_2024_MS, 1, RESULT_OK);
    {
        StationJournal journal(path_, StationJournal::Access::Write);
        EXPECT_TRUE(journal.append(later));
        EXPECT_TRUE(journal.append(earlier));
        // The same run id again (a run sent twice) is kept once.
        EXPECT_FALSE(journal.append(later));
    }
    StationJournal journal(path_, StationJournal::Access::Read);
    EXPECT_EQ(journal.runs({}), (std::vector<JournalEntry>{earlier, later}));
    HistoryFilter withoutDefects;
    withoutDefects.withDefects = false;
    const std::vector<JournalEntry> runs = journal.runs(withoutDefects);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].defects.empty());
    EXPECT_EQ(runs[0].found, 2u);
    EXPECT_EQ(journal.integrity(), "ok");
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
        StationJournal journal(path_, StationJournal::Access::Write);
        journal.append(entry("a", "SIM00001", JAN_1_2024_MS, 1, RESULT_OK));
        journal.append(entry("b", "SIM00002", JAN_1_2024_MS + DAY_MS, 1, 17002));
        journal.append(entry("c", "SIM00001", JAN_1_2024_MS + 2 * DAY_MS, 3, RESULT_OK));
        journal.append(entry("d", "SIM00002", JAN_1_2024_MS + 3 * DAY_MS, 2, 135));
    }
    StationJournal journal(path_, StationJournal::Access::Read);
    HistoryFilter filter;
    GetParam().set(filter);
    std::vector<std::string> ids;
    for (const JournalEntry& e : journal.runs(filter))
        ids.push_back(e.runId);
    EXPECT_EQ(ids, GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(Filters, JournalFilter, ::testing::ValuesIn(FILTERS), test::CaseName());

TEST_F(StationJournalTest, AJournalOfTheFirstSchemaIsMigratedWithItsRunsKept)
{
    {
        StationJournal journal(path_, StationJournal::Access::Write);
        journal.append(entry("a", "SIM00001", JAN_1_2024_MS, 1, RESULT_OK));
    }
    // Back to version 1 as an older module left it: without the station index
    // and the outbox.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE outbox; DROP INDEX runs_by_station; PRAGMA user_version = 1", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_THROW(StationJournal(path_, StationJournal::Access::Read), JournalError);

    StationJournal journal(path_, StationJournal::Access::Write);
    HistoryFilter station1;
    station1.station = 1;
    EXPECT_EQ(journal.runs(station1).size(), 1u);
    StationJournal reader(path_, StationJournal::Access::Read);
    EXPECT_EQ(reader.runs({}).size(), 1u);
}

TEST_F(StationJournalTest, ANewJournalIsInWalModeAtTheCurrentSchema)
{
    {
        StationJournal journal(path_, StationJournal::Access::Write);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(JournalSchema::version(db), JournalSchema::currentVersion());
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(StationJournalTest, NoJournalToReadIsAnErrorThatMakesNoFile)
{
    EXPECT_THROW(StationJournal(path_, StationJournal::Access::Read), JournalError);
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
        StationJournal journal(path, StationJournal::Access::Write);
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
             StationJournal journal(path, StationJournal::Access::Write);
         }
         const test::FileSizeLimit limit(std::filesystem::file_size(path));
         write();
     },
     "disk"},
    {"a directory that is not there", [](const std::string&, const std::function<void()>& write) { write(); },
     "unable to open"},
};

using UnwritableJournal = test::WithCase<StationJournalTest, Unwritable>;

TEST_P(UnwritableJournal, IsOneWarningAndNoRun)
{
    const Unwritable& spoilt = GetParam();
    const std::string path =
        std::string(spoilt.name) == "a directory that is not there" ? dir_.file("missing") + "/station.sqlite" : path_;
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
    EXPECT_FALSE(written);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_EQ(warning.rfind("pixadj: run not journalled: ", 0), 0u) << warning;
    EXPECT_NE(warning.find(spoilt.reason), std::string::npos) << warning;
}

INSTANTIATE_TEST_SUITE_P(Journals, UnwritableJournal, ::testing::ValuesIn(UNWRITABLE), test::CaseName());

} // namespace
} // namespace pixadj
