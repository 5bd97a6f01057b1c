#include "journal/sqlite/SqliteSchema.h"

#include "journal/JournalError.h"
#include "journal/sqlite/SqliteDatabase.h"
#include "journal/sqlite/SqliteTransaction.h"

namespace pixadj {

namespace {

const char* typeOf(JournalSchema::Type type)
{
    switch (type) {
    case JournalSchema::Type::RowId:
        return "INTEGER PRIMARY KEY";
    case JournalSchema::Type::RunReference:
        return "INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE";
    case JournalSchema::Type::RunKey:
        return "INTEGER PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE";
    case JournalSchema::Type::UniqueText:
        return "TEXT NOT NULL UNIQUE";
    case JournalSchema::Type::Text:
        return "TEXT NOT NULL";
    case JournalSchema::Type::Real:
        return "REAL NOT NULL";
    case JournalSchema::Type::Integer:
    case JournalSchema::Type::BigInteger:
    case JournalSchema::Type::Flag:
        break;
    }
    return "INTEGER NOT NULL";
}

} // namespace

int SqliteSchema::version(SqliteDatabase& database)
{
    SqliteStatement statement = database.prepare("PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

std::string SqliteSchema::sqlOf(const JournalSchema::Step& step)
{
    return JournalSchema::sqlOf(step, {typeOf, false, true});
}

void SqliteSchema::migrate(SqliteDatabase& database)
{
    const int current = JournalSchema::currentVersion();
    if (version(database) == current)
        return;
    // Read under the write lock, so that two stations' first runs on one
    // new file do not both migrate it.
    SqliteTransaction transaction(database);
    const int from = version(database);
    if (from > current)
        throw JournalError("the journal's schema is version " + std::to_string(from) + ", newer than this module's " +
                           std::to_string(current));
    if (from == current)
        return;
    for (const JournalSchema::Migration& migration :
         JournalSchema::migrations().subspan(static_cast<std::size_t>(from))) {
        for (const JournalSchema::Step& step : migration.steps) {
            if (step.backends != JournalSchema::Backends::Plant)
                database.executeScript(sqlOf(step));
        }
    }
    database.execute("PRAGMA user_version = " + std::to_string(current));
    transaction.commit();
}

} // namespace pixadj
