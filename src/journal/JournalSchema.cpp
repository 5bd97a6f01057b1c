#include "journal/JournalSchema.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "journal/JournalError.h"

namespace pixadj {

namespace {

using Type = JournalSchema::Type;
using Column = JournalSchema::Column;
using Table = JournalSchema::Table;
using Index = JournalSchema::Index;
using Step = JournalSchema::Step;
using Backends = JournalSchema::Backends;

template <typename T>
JournalValue valueOf(const T& field)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, double>)
        return field;
    else
        return static_cast<int64_t>(field);
}

template <typename T>
T fieldOf(const JournalValue& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        if (const auto* text = std::get_if<std::string>(&value))
            return *text;
        throw JournalError("value " + JournalSchema::shown(value) + " is not a text");
    } else if constexpr (std::is_same_v<T, double>) {
        if (const auto* real = std::get_if<double>(&value))
            return *real;
        if (const auto* whole = std::get_if<int64_t>(&value))
            return static_cast<double>(*whole);
        throw JournalError("value " + JournalSchema::shown(value) + " is not a number");
    } else {
        using Limits = std::numeric_limits<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
        const int64_t lowest = std::is_same_v<T, bool> ? 0 : static_cast<int64_t>(Limits::lowest());
        const int64_t highest = std::is_same_v<T, bool> ? 1 : static_cast<int64_t>(Limits::max());
        const auto* whole = std::get_if<int64_t>(&value);
        if (!whole || *whole < lowest || *whole > highest)
            throw JournalError("value " + JournalSchema::shown(value) + " is not a whole number from " +
                               std::to_string(lowest) + " to " + std::to_string(highest));
        return static_cast<T>(*whole);
    }
}

template <auto Field>
constexpr JournalSchema::RunField runField()
{
    return {[](const JournalEntry& entry) { return valueOf(entry.*Field); },
            [](JournalEntry& entry, const JournalValue& value) {
                entry.*Field = fieldOf<std::remove_reference_t<decltype(entry.*Field)>>(value);
            }};
}

template <auto Field>
constexpr JournalSchema::DefectField defectField()
{
    return {[](const JournalDefect& defect) { return valueOf(defect.*Field); },
            [](JournalDefect& defect, const JournalValue& value) {
                defect.*Field = fieldOf<std::remove_reference_t<decltype(defect.*Field)>>(value);
            }};
}

// Columns are those of each table's first version. A column added later
// would come with the version that adds it and a step of that migration.
const Column RUN_COLUMNS[] = {
    {"id", Type::RowId, {}, {}},
    {"run_id", Type::UniqueText, runField<&JournalEntry::runId>(), {}},
    {"started_at_ms", Type::BigInteger, runField<&JournalEntry::startedAtMs>(), {}},
    {"station", Type::Integer, runField<&JournalEntry::station>(), {}},
    {"maker", Type::Text, runField<&JournalEntry::maker>(), {}},
    {"model", Type::Text, runField<&JournalEntry::model>(), {}},
    {"serial", Type::Text, runField<&JournalEntry::serial>(), {}},
    {"mode", Type::Integer, runField<&JournalEntry::mode>(), {}},
    {"adjust_kind", Type::Integer, runField<&JournalEntry::adjustKind>(), {}},
    {"result", Type::Integer, runField<&JournalEntry::result>(), {}},
    {"message", Type::Text, runField<&JournalEntry::message>(), {}},
    {"found", Type::Integer, runField<&JournalEntry::found>(), {}},
    {"read_back", Type::Integer, runField<&JournalEntry::readBack>(), {}},
    {"new_count", Type::Integer, runField<&JournalEntry::newCount>(), {}},
    {"checked", Type::Integer, runField<&JournalEntry::checked>(), {}},
    {"duration_ms", Type::Real, runField<&JournalEntry::durationMs>(), {}},
    {"report_path", Type::Text, runField<&JournalEntry::reportPath>(), {}},
};

const Column DEFECT_COLUMNS[] = {
    {"run", Type::RunReference, {}, {}},
    {"seq", Type::Integer, {}, {}}, // the defect's place in its run's list, from 0
    {"compensation", Type::Integer, {}, defectField<&JournalDefect::compensation>()},
    {"x", Type::Integer, {}, defectField<&JournalDefect::x>()},
    {"y", Type::Integer, {}, defectField<&JournalDefect::y>()},
    {"level", Type::Integer, {}, defectField<&JournalDefect::level>()},
    {"reference", Type::Integer, {}, defectField<&JournalDefect::reference>()},
    {"flags", Type::Integer, {}, defectField<&JournalDefect::flags>()},
    {"from_camera", Type::Flag, {}, defectField<&JournalDefect::fromCamera>()},
};

const Column OUTBOX_COLUMNS[] = {
    {"run", Type::RunKey, {}, {}},
};

const Table RUNS{"runs", RUN_COLUMNS, {}, false};
const Table DEFECTS{"defects", DEFECT_COLUMNS, "run, seq", true};
// The station's runs that the plant's journal has yet to get.
const Table OUTBOX{"outbox", OUTBOX_COLUMNS, {}, false};

const Index RUNS_BY_TIME{"runs_by_time", &RUNS, "started_at_ms"};
const Index RUNS_BY_SERIAL{"runs_by_serial", &RUNS, "serial, started_at_ms"};
const Index RUNS_BY_STATION{"runs_by_station", &RUNS, "station, started_at_ms"};

const Step VERSION_1[] = {
    {.backends = Backends::Both, .table = &RUNS},
    {.backends = Backends::Both, .table = &DEFECTS},
    {.backends = Backends::Both, .index = &RUNS_BY_TIME},
    {.backends = Backends::Both, .index = &RUNS_BY_SERIAL},
};
const Step VERSION_2[] = {
    {.backends = Backends::Both, .index = &RUNS_BY_STATION},
};
const Step VERSION_3[] = {
    {.backends = Backends::Station, .table = &OUTBOX},
};

// The plant's runs by the month they started (UTC), its defects by the month
// their run arrived, which the run's number carries in its high bits (the
// month since 1970 << 40, then the sequence), so that a window reads its
// months only and a body's defects the months of its runs. Every row has a
// home: what falls in no month made (a station's clock far off, a month not
// made yet) goes to the default partitions, and making its month moves it
// there. A run is kept once by (run_id, started_at_ms), which a run sent
// again repeats: a key of a partitioned table holds its partition key. No
// foreign key from defects: it would have to name that key too; a run and its
// defects go in one statement.
constexpr std::string_view PLANT_MONTHS = R"sql(
CREATE FUNCTION plant_month_number(moment timestamp) RETURNS bigint LANGUAGE sql IMMUTABLE
  RETURN (extract(year FROM moment)::bigint - 1970) * 12 + extract(month FROM moment)::bigint - 1;

-- Makes the months from first_month to last_month that are not there yet,
-- each with the rows of it that the default partitions hold; gives how many
-- tables it made.
CREATE FUNCTION plant_month_partitions(first_month date, last_month date) RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  starts date := date_trunc('month', first_month);
  month_index bigint;
  part record;
  made integer := 0;
BEGIN
  WHILE starts <= last_month LOOP
    month_index := plant_month_number(starts);
    -- Month 0 of the defects is that of the runs numbered before the
    -- months: defects_before.
    FOR part IN
      SELECT * FROM (VALUES
        ('runs', 'started_at_ms', (extract(epoch FROM starts::timestamp) * 1000)::bigint,
         (extract(epoch FROM (starts + interval '1 month')::timestamp) * 1000)::bigint),
        ('defects', 'run', month_index << 40, (month_index + 1) << 40)) AS p (parent, key, low, high)
      WHERE (parent = 'runs' OR month_index > 0) AND to_regclass(parent || '_' || to_char(starts, 'YYYY_MM')) IS NULL
    LOOP
      EXECUTE format('CREATE TABLE %I (LIKE %I)', part.parent || '_' || to_char(starts, 'YYYY_MM'), part.parent);
      EXECUTE format('WITH moved AS (DELETE FROM %I WHERE %I >= %s AND %I < %s RETURNING *) '
                     'INSERT INTO %I SELECT * FROM moved', part.parent || '_default', part.key, part.low, part.key,
                     part.high, part.parent || '_' || to_char(starts, 'YYYY_MM'));
      EXECUTE format('ALTER TABLE %I ATTACH PARTITION %I FOR VALUES FROM (%s) TO (%s)', part.parent,
                     part.parent || '_' || to_char(starts, 'YYYY_MM'), part.low, part.high);
      made := made + 1;
    END LOOP;
    starts := starts + interval '1 month';
  END LOOP;
  RETURN made;
END $$;
)sql";

constexpr std::string_view PLANT_PARTITIONS = R"sql(
LOCK TABLE runs, defects IN ACCESS EXCLUSIVE MODE;
ALTER TABLE defects RENAME TO defects_unpartitioned;
ALTER TABLE runs RENAME TO runs_unpartitioned;
ALTER SEQUENCE runs_id_seq OWNED BY NONE;
CREATE TABLE runs (LIKE runs_unpartitioned INCLUDING DEFAULTS) PARTITION BY RANGE (started_at_ms);
ALTER TABLE runs ALTER COLUMN id
  SET DEFAULT (plant_month_number(now() AT TIME ZONE 'UTC') << 40) | nextval('runs_id_seq');
CREATE TABLE defects (LIKE defects_unpartitioned) PARTITION BY RANGE (run);
CREATE TABLE runs_default PARTITION OF runs DEFAULT;
CREATE TABLE defects_default PARTITION OF defects DEFAULT;
CREATE TABLE defects_before PARTITION OF defects FOR VALUES FROM (MINVALUE) TO (1099511627776);

-- From the first run's month (ten years back at most) to two years ahead.
SELECT plant_month_partitions(
  greatest(coalesce((SELECT min(to_timestamp(started_at_ms / 1000.0) AT TIME ZONE 'UTC') FROM runs_unpartitioned),
                    now() AT TIME ZONE 'UTC'),
           now() AT TIME ZONE 'UTC' - interval '10 years')::date,
  (now() AT TIME ZONE 'UTC' + interval '2 years')::date);
INSERT INTO runs SELECT * FROM runs_unpartitioned;
INSERT INTO defects SELECT * FROM defects_unpartitioned;

-- The tables keep their owner and every right granted on them.
DO $$
DECLARE
  kept record;
BEGIN
  FOR kept IN
    SELECT p.made, a.privilege_type, a.is_grantable,
           CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) END AS grantee
    FROM (VALUES ('runs_unpartitioned', 'runs'), ('defects_unpartitioned', 'defects')) AS p (was, made)
    JOIN pg_class AS c ON c.oid = to_regclass(p.was)
    CROSS JOIN LATERAL aclexplode(c.relacl) AS a
    WHERE a.grantee <> c.relowner
  LOOP
    EXECUTE format('GRANT %s ON %I TO %s%s', kept.privilege_type, kept.made, kept.grantee,
                   CASE WHEN kept.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
  END LOOP;
  FOR kept IN
    SELECT t.oid::regclass AS made, pg_get_userbyid(c.relowner) AS owner
    FROM pg_class AS c, pg_class AS t
    WHERE c.oid = 'runs_unpartitioned'::regclass
      AND (t.oid IN ('runs'::regclass, 'defects'::regclass)
           OR t.oid IN (SELECT inhrelid FROM pg_inherits WHERE inhparent IN ('runs'::regclass, 'defects'::regclass)))
  LOOP
    EXECUTE format('ALTER TABLE %s OWNER TO %I', kept.made, kept.owner);
  END LOOP;
END $$;
DROP TABLE defects_unpartitioned;
DROP TABLE runs_unpartitioned;
ALTER SEQUENCE runs_id_seq OWNED BY runs.id;

ALTER TABLE runs ADD PRIMARY KEY (id, started_at_ms);
ALTER TABLE runs ADD UNIQUE (run_id, started_at_ms);
ALTER TABLE defects ADD PRIMARY KEY (run, seq);
)sql";

// The plant view's queries read these alone: a window's runs by station,
// result and found, a station's by found, a body's runs by its serial.
constexpr std::string_view PLANT_INDEXES = R"sql(
CREATE INDEX runs_by_time ON runs (started_at_ms) INCLUDE (station, result, found, id);
CREATE INDEX runs_by_station ON runs (station, started_at_ms) INCLUDE (result, found, id);
CREATE INDEX runs_by_serial ON runs (serial, started_at_ms);
-- How many station days there are, for the plans of a summary's groups.
CREATE STATISTICS runs_by_station_day (ndistinct) ON station, (started_at_ms / 86400000) FROM runs;
ANALYZE runs;
ANALYZE defects;
)sql";

const Step VERSION_4[] = {
    {.backends = Backends::Plant, .sql = PLANT_MONTHS},
    {.backends = Backends::Plant, .sql = PLANT_PARTITIONS},
    {.backends = Backends::Plant, .sql = PLANT_INDEXES},
};

// Never change a migration that has shipped: add the next. A step of one
// backend's own SQL (Backends::Plant: the plant's indexes, its partitions)
// goes beside the steps of both; the plant's INSERT keeps a run once by
// whatever unique key its table has (ON CONFLICT DO NOTHING names none).
const JournalSchema::Migration MIGRATIONS[] = {
    {1, "the runs and their defects", VERSION_1},
    {2, "the history of a station", VERSION_2},
    {3, "the station's runs not yet in the plant's journal", VERSION_3},
    {4, "the plant's runs and defects by month, with the plant view's indexes", VERSION_4},
};

template <typename Field>
std::vector<const Column*> fieldsOf(std::span<const Column> columns, Field Column::*field)
{
    std::vector<const Column*> fields;
    for (const Column& column : columns) {
        if ((column.*field).get)
            fields.push_back(&column);
    }
    return fields;
}

bool forBackend(const Step& step, Backends backend)
{
    return step.backends == Backends::Both || step.backends == backend;
}

} // namespace

std::vector<const JournalSchema::Table*> JournalSchema::tablesOf(Backends backend)
{
    std::vector<const Table*> tables;
    for (const Migration& migration : migrations()) {
        for (const Step& step : migration.steps) {
            if (step.table && forBackend(step, backend))
                tables.push_back(step.table);
        }
    }
    return tables;
}

std::vector<const JournalSchema::Index*> JournalSchema::indexesOf(Backends backend)
{
    std::vector<const Index*> indexes;
    for (const Migration& migration : migrations()) {
        for (const Step& step : migration.steps) {
            if (step.index && forBackend(step, backend))
                indexes.push_back(step.index);
        }
    }
    return indexes;
}

std::span<const JournalSchema::Migration> JournalSchema::migrations()
{
    return MIGRATIONS;
}

std::span<const JournalSchema::Column* const> JournalSchema::runFields()
{
    static const std::vector<const Column*> fields = fieldsOf(std::span(RUN_COLUMNS), &Column::run);
    return fields;
}

std::span<const JournalSchema::Column* const> JournalSchema::defectFields()
{
    static const std::vector<const Column*> fields = fieldsOf(std::span(DEFECT_COLUMNS), &Column::defect);
    return fields;
}

std::string JournalSchema::names(std::span<const Column* const> columns, std::string_view prefix)
{
    std::string list;
    for (const Column* column : columns) {
        if (!list.empty())
            list += ", ";
        list += prefix;
        list += column->name;
    }
    return list;
}

int JournalSchema::currentVersion()
{
    return static_cast<int>(std::size(MIGRATIONS));
}

bool JournalSchema::rowsAsCurrent(int version, Backends backend)
{
    if (version < 1 || version > currentVersion())
        return false;
    for (const Migration& migration : migrations().subspan(static_cast<std::size_t>(version))) {
        for (const Step& step : migration.steps) {
            if (step.table && forBackend(step, backend))
                return false;
        }
    }
    return true;
}

std::string JournalSchema::sqlOf(const Step& step, const Dialect& dialect)
{
    const std::string ifNotExists = dialect.ifNotExists ? "IF NOT EXISTS " : "";
    if (const Index* index = step.index)
        return "CREATE INDEX " + ifNotExists + std::string(index->name) + " ON " + std::string(index->table->name) +
               " (" + std::string(index->columns) + ")";
    if (const Table* table = step.table) {
        std::string sql = "CREATE TABLE " + ifNotExists + std::string(table->name) + " (";
        for (const Column& column : table->columns)
            sql += std::string(column.name) + " " + dialect.typeOf(column.type) + ", ";
        if (!table->primaryKey.empty())
            sql += "PRIMARY KEY (" + std::string(table->primaryKey) + "), ";
        sql.resize(sql.size() - 2);
        return sql + ")" + (table->clustered && dialect.clusters ? " WITHOUT ROWID" : "");
    }
    return std::string(step.sql);
}

void JournalSchema::assign(const Column& column, JournalEntry& entry, const JournalValue& value)
{
    try {
        column.run.set(entry, value);
    } catch (const JournalError& refusal) {
        throw JournalError("column " + std::string(column.name) + ": " + refusal.what());
    }
}

void JournalSchema::assign(const Column& column, JournalDefect& defect, const JournalValue& value)
{
    try {
        column.defect.set(defect, value);
    } catch (const JournalError& refusal) {
        throw JournalError("column " + std::string(column.name) + ": " + refusal.what());
    }
}

std::string JournalSchema::shown(const JournalValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        // A text of the journal may be anything: at most 40 bytes of it,
        // control characters as \xNN.
        std::string shown = "'";
        for (std::size_t i = 0; i < text->size() && i < 40; ++i) {
            const auto c = static_cast<unsigned char>((*text)[i]);
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                shown += escaped;
            } else {
                shown += static_cast<char>(c);
            }
        }
        return shown + (text->size() > 40 ? "...'" : "'");
    }
    if (const auto* real = std::get_if<double>(&value)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", *real);
        return text;
    }
    return std::to_string(std::get<int64_t>(value));
}

} // namespace pixadj
