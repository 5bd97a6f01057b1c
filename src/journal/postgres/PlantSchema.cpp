#include "journal/postgres/PlantSchema.h"

#include "journal/postgres/PgConnection.h"
#include "journal/postgres/PgTransaction.h"

namespace pixadj {

namespace {

const char* typeOf(JournalSchema::Type type)
{
    switch (type) {
    case JournalSchema::Type::RowId:
        return "BIGSERIAL PRIMARY KEY";
    case JournalSchema::Type::RunReference:
        return "BIGINT NOT NULL REFERENCES runs (id) ON DELETE CASCADE";
    case JournalSchema::Type::RunKey:
        return "BIGINT PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE";
    case JournalSchema::Type::UniqueText:
        return "TEXT NOT NULL UNIQUE";
    case JournalSchema::Type::Text:
        return "TEXT NOT NULL";
    case JournalSchema::Type::Integer:
        return "INTEGER NOT NULL";
    case JournalSchema::Type::BigInteger:
        return "BIGINT NOT NULL";
    case JournalSchema::Type::Real:
        return "DOUBLE PRECISION NOT NULL";
    case JournalSchema::Type::Flag:
        break;
    }
    return "BOOLEAN NOT NULL";
}

int versionIn(PgConnection& connection)
{
    const PgResult version = connection.execute("SELECT max(version) FROM journal_schema");
    if (version.rows() != 1 || version.isNull(0, 0))
        return 0;
    return static_cast<int>(version.integer(0, 0));
}

} // namespace

const char* PlantSchema::castOf(JournalSchema::Type type)
{
    switch (type) {
    case JournalSchema::Type::Text:
    case JournalSchema::Type::UniqueText:
        return "text";
    case JournalSchema::Type::Integer:
        return "integer";
    case JournalSchema::Type::Real:
        return "double precision";
    case JournalSchema::Type::Flag:
        return "boolean";
    case JournalSchema::Type::RowId:
    case JournalSchema::Type::RunReference:
    case JournalSchema::Type::RunKey:
    case JournalSchema::Type::BigInteger:
        break;
    }
    return "bigint";
}

std::string PlantSchema::sqlOf(const JournalSchema::Step& step)
{
    // The plant that pixadj's first versions made holds what its version 2
    // brings already: what a step makes may be there.
    return JournalSchema::sqlOf(step, {typeOf, true, false});
}

std::string PlantSchema::newer(int version)
{
    return "the plant's schema is version " + std::to_string(version) + ", newer than this pixadj's " +
           std::to_string(JournalSchema::currentVersion());
}

int PlantSchema::version(PgConnection& connection)
{
    try {
        return versionIn(connection);
    } catch (const PlantError& failure) {
        // 42P01: no such table, a plant without a journal.
        if (failure.sqlState() == "42P01")
            return 0;
        throw;
    }
}

void PlantSchema::migrate(PgConnection& connection)
{
    const int current = JournalSchema::currentVersion();
    PgTransaction transaction(connection);
    (void)connection.execute("SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")");
    // Read again under the lock: another program may have migrated it.
    const PgResult made = connection.execute("SELECT to_regclass('journal_schema') IS NOT NULL");
    const int from = made.text(0, 0) == "t" ? versionIn(connection) : 0;
    if (from > current)
        throw PlantError(PlantError::Kind::Schema, "plant journal: " + newer(from));
    if (from == current)
        return;
    (void)connection.execute("SET LOCAL client_min_messages = warning");
    for (const JournalSchema::Migration& migration :
         JournalSchema::migrations().subspan(static_cast<std::size_t>(from))) {
        for (const JournalSchema::Step& step : migration.steps) {
            if (step.backends != JournalSchema::Backends::Station)
                connection.executeScript(sqlOf(step));
        }
    }
    (void)connection.execute("CREATE TABLE IF NOT EXISTS journal_schema (version INTEGER NOT NULL)");
    (void)connection.execute("DELETE FROM journal_schema");
    (void)connection.execute("INSERT INTO journal_schema (version) VALUES (" + std::to_string(current) + ")");
    transaction.commit();
}

std::string PlantSchema::makeMonths(PgConnection& connection, int monthsAhead)
{
    PgTransaction transaction(connection);
    (void)connection.execute("SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")");
    // The runs' months by their start, the defects' by their run's number.
    const PgResult last = connection.execute(
        "SELECT plant_month_partitions(greatest(least(now() AT TIME ZONE 'UTC', "
        "(SELECT min(to_timestamp(started_at_ms / 1000.0) AT TIME ZONE 'UTC') FROM runs_default), "
        "(SELECT timestamp '1970-01-01' + (min(run) >> 40) * interval '1 month' FROM defects_default "
        "WHERE run >= 1::bigint << 40)), now() AT TIME ZONE 'UTC' - interval '10 years')::date, "
        "(now() AT TIME ZONE 'UTC' + $1::integer * interval '1 month')::date), "
        "to_char(now() AT TIME ZONE 'UTC' + $1::integer * interval '1 month', 'YYYY-MM')",
        {std::to_string(monthsAhead)});
    transaction.commit();
    return last.text(0, 1);
}

} // namespace pixadj
