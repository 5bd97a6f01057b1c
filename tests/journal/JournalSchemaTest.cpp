// The station journal's schema as SQLite holds it: a new journal has every
// table and index of the one description, with its columns in order, and
// the wrapper runs every statement it is given or refuses the text. Built
// twice, with the journal as one source and a source per file, so that no
// helper of one file can stand in for another's.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "journal/JournalError.h"
#include "journal/JournalSchema.h"
#include "journal/sqlite/SqliteDatabase.h"
#include "journal/sqlite/SqliteSchema.h"
#include "journal/sqlite/StationJournal.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

std::vector<std::string> split(std::string_view list)
{
    std::vector<std::string> names;
    std::istringstream in{std::string(list)};
    for (std::string name; std::getline(in, name, ',');)
        names.push_back(name.substr(name.find_first_not_of(' ')));
    return names;
}

std::vector<std::string> column(SqliteDatabase& db, const std::string& sql, int index)
{
    std::vector<std::string> values;
    SqliteStatement statement = db.prepare(sql);
    while (statement.step())
        values.push_back(statement.text(index));
    return values;
}

class JournalSchemaTest : public ::testing::Test {
protected:
    test::TemporaryDirectory dir_{"journal-schema"};
    std::string path_ = dir_.file("station.sqlite");
};

TEST_F(JournalSchemaTest, ANewJournalHoldsEveryTableAndIndexOfTheDescription)
{
    {
        StationJournal journal(path_);
    }
    SqliteDatabase db(path_, SqliteDatabase::Access::Read);
    EXPECT_EQ(SqliteSchema::version(db), JournalSchema::currentVersion());
    const auto listed = [&](const char* type) {
        const std::vector<std::string> names = column(
            db, std::string("SELECT name FROM sqlite_master WHERE type = '") + type + "' AND name NOT LIKE 'sqlite_%'",
            0);
        return std::set<std::string>(names.begin(), names.end());
    };

    std::set<std::string> tables;
    for (const JournalSchema::Table* table : JournalSchema::tablesOf(JournalSchema::Backends::Station)) {
        tables.emplace(table->name);
        std::vector<std::string> names;
        for (const JournalSchema::Column& c : table->columns)
            names.emplace_back(c.name);
        EXPECT_EQ(column(db, "PRAGMA table_info(" + std::string(table->name) + ")", 1), names) << table->name;
    }
    EXPECT_EQ(listed("table"), tables);

    std::set<std::string> indexes;
    for (const JournalSchema::Index* index : JournalSchema::indexesOf(JournalSchema::Backends::Station)) {
        indexes.emplace(index->name);
        EXPECT_EQ(column(db, "PRAGMA index_info(" + std::string(index->name) + ")", 2), split(index->columns))
            << index->name;
    }
    EXPECT_EQ(listed("index"), indexes);
}

TEST_F(JournalSchemaTest, AStatementRunsWholeOrIsRefused)
{
    SqliteDatabase db(path_, SqliteDatabase::Access::Create);
    EXPECT_THROW(db.execute("CREATE TABLE a (x); CREATE TABLE b (y)"), JournalError);
    EXPECT_THROW(db.execute(" ; "), JournalError);
    db.execute("CREATE TABLE c (z);");
    db.executeScript("CREATE TABLE a (x); CREATE TABLE b (y);\n");
    EXPECT_EQ(column(db, "SELECT name FROM sqlite_master ORDER BY name", 0), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
} // namespace pixadj
