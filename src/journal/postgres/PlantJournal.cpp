#include "journal/postgres/PlantJournal.h"

#include <cmath>
#include <cstdio>

#include "journal/JournalSchema.h"
#include "journal/postgres/PlantSchema.h"

namespace pixadj {

namespace {

// The oldest plant version that takes the current rows.
int oldestWritable()
{
    int version = 1;
    while (!JournalSchema::rowsAsCurrent(version, JournalSchema::Backends::Plant))
        ++version;
    return version;
}

std::string textOf(const JournalValue& value, JournalSchema::Type type)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* real = std::get_if<double>(&value)) {
        if (std::isnan(*real))
            return "NaN";
        if (std::isinf(*real))
            return *real > 0 ? "Infinity" : "-Infinity";
        // Every digit a double needs to come back as the same double.
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.17g", *real);
        return digits;
    }
    const int64_t whole = std::get<int64_t>(value);
    if (type == JournalSchema::Type::Flag)
        return whole ? "t" : "f";
    return std::to_string(whole);
}

// One statement for a run and all its defects: the defects go as one array
// a column, unnested in order. The guard keeps the rows out of a plant whose
// schema changed since the connection read it. ON CONFLICT names no key:
// whatever unique key the plant's runs have keeps a run once.
std::string insertStatement()
{
    const auto runs = JournalSchema::runFields();
    const auto defects = JournalSchema::defectFields();
    int parameter = 3;
    std::string values;
    for (const JournalSchema::Column* column : runs)
        values +=
            (values.empty() ? "$" : ", $") + std::to_string(parameter++) + "::" + PlantSchema::castOf(column->type);
    std::string arrays;
    for (const JournalSchema::Column* column : defects)
        arrays += (arrays.empty() ? "$" : ", $") + std::to_string(parameter++) +
                  "::" + PlantSchema::castOf(column->type) + "[]";
    return "WITH guard AS (SELECT 1 FROM journal_schema WHERE version BETWEEN $1 AND $2 LIMIT 1), "
           "run AS (INSERT INTO runs (" +
           JournalSchema::names(runs) + ") SELECT " + values +
           " FROM guard ON CONFLICT DO NOTHING RETURNING id), "
           "defect AS (INSERT INTO defects (run, seq, " +
           JournalSchema::names(defects) + ") SELECT run.id, d.n - 1, " + JournalSchema::names(defects, "d.") +
           " FROM run, unnest(" + arrays + ") WITH ORDINALITY AS d(" + JournalSchema::names(defects) +
           ", n)) SELECT (SELECT count(*) FROM guard), (SELECT count(*) FROM run)";
}

} // namespace

PlantJournal::PlantJournal(const PlantConnection& plant)
    : connection_(plant), version_(PlantSchema::version(connection_))
{
}

std::optional<std::string> PlantJournal::readyForWriting()
{
    const int current = JournalSchema::currentVersion();
    if (version_ > current)
        throw PlantError(PlantError::Kind::Schema, "plant journal: " + PlantSchema::newer(version_));
    if (version_ == current)
        return std::nullopt;
    const bool takesRows = version_ >= oldestWritable();
    try {
        PlantSchema::migrate(connection_);
        version_ = current;
        return std::nullopt;
    } catch (const PlantError& failure) {
        if (failure.kind() == PlantError::Kind::Schema || !connection_.usable())
            throw;
        // The plant's own reason, without the prefix of every plant error.
        const std::string reason = std::string(failure.what()).substr(std::string_view("plant journal: ").size());
        const std::string why =
            failure.sqlState() == "42501" ? "this role may not change its tables" : "its upgrade failed: " + reason;
        if (!takesRows)
            throw PlantError(PlantError::Kind::Schema, "plant journal: the plant's schema is version " +
                                                           std::to_string(version_) + ", this pixadj writes " +
                                                           std::to_string(current) + " and " + why +
                                                           ": pixadj plant-init upgrades it");
        return "the plant's schema is version " + std::to_string(version_) + " and " + why +
               ": it takes this pixadj's runs as it is; pixadj plant-init brings it to " + std::to_string(current);
    }
}

bool PlantJournal::append(const JournalEntry& entry)
{
    static const std::string STATEMENT = insertStatement();
    std::vector<std::string> parameters{std::to_string(oldestWritable()),
                                        std::to_string(JournalSchema::currentVersion())};
    for (const JournalSchema::Column* column : JournalSchema::runFields())
        parameters.push_back(textOf(column->run.get(entry), column->type));
    for (const JournalSchema::Column* column : JournalSchema::defectFields()) {
        std::string array = "{";
        for (const JournalDefect& defect : entry.defects)
            array += (array.size() > 1 ? "," : "") + textOf(column->defect.get(defect), column->type);
        parameters.push_back(array + "}");
    }
    const PgResult result = connection_.execute(STATEMENT, parameters);
    if (result.rows() != 1 || result.integer(0, 0) != 1)
        throw PlantError(PlantError::Kind::Schema,
                         "plant journal: the plant's schema changed since this connection read it");
    return result.integer(0, 1) == 1;
}

void PlantJournal::each(const HistoryFilter& filter, const std::function<void(const JournalEntry&)>& visit)
{
    const auto runs = JournalSchema::runFields();
    const auto defects = JournalSchema::defectFields();
    std::string sql = "SELECT r.id, " + JournalSchema::names(runs, "r.");
    if (filter.withDefects)
        sql += ", " + JournalSchema::names(defects, "d.") + " FROM runs r LEFT JOIN defects d ON d.run = r.id";
    else
        sql += " FROM runs r";
    sql += " WHERE true";
    std::vector<std::string> values;
    auto condition = [&](const std::string& test, const std::string& value) {
        values.push_back(value);
        sql += " AND r." + test + " $" + std::to_string(values.size());
    };
    if (filter.serial)
        condition("serial =", *filter.serial);
    if (filter.sinceMs)
        condition("started_at_ms >=", std::to_string(*filter.sinceMs));
    if (filter.untilMs)
        condition("started_at_ms <", std::to_string(*filter.untilMs));
    if (filter.station)
        condition("station =", std::to_string(*filter.station));
    if (filter.failuresOnly)
        sql += " AND r.result <> 1";
    sql += " ORDER BY r.started_at_ms, r.id";
    if (filter.withDefects)
        sql += ", d.seq";

    // A row a defect (or one for a run without any): the rows of one run
    // come together and make its entry.
    std::optional<JournalEntry> entry;
    int64_t entryId = 0;
    connection_.stream(sql, values, [&](const PgResult& row) {
        const int64_t id = row.integer(0, 0);
        if (!entry || id != entryId) {
            if (entry)
                visit(*entry);
            entry.emplace();
            entryId = id;
            int column = 1;
            for (const JournalSchema::Column* described : runs)
                JournalSchema::assign(*described, *entry, row.value(0, column++, *described));
        }
        const int first = 1 + static_cast<int>(runs.size());
        if (!filter.withDefects || row.isNull(0, first))
            return;
        JournalDefect& defect = entry->defects.emplace_back();
        int column = first;
        for (const JournalSchema::Column* described : defects)
            JournalSchema::assign(*described, defect, row.value(0, column++, *described));
    });
    if (entry)
        visit(*entry);
}

} // namespace pixadj
