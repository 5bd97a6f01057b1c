#include "plantview/PlantQueries.h"

namespace pixadj::view {

namespace {

std::string arrayOf(const std::vector<int64_t>& values)
{
    std::string out = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(values[i]);
    }
    return out + "}";
}

// The parameter of a station filter: empty (SQL NULL is not sent as text, so
// the statements test for the empty text) or its number.
std::string stationParameter(std::optional<uint32_t> station)
{
    return station ? std::to_string(*station) : std::string();
}

// A window's bounds as text parameters.
std::string ms(int64_t value)
{
    return std::to_string(value);
}

uint32_t count32(const PgResult& rows, int row, int column)
{
    return static_cast<uint32_t>(rows.integer(row, column));
}

// Each row made into a T.
template <typename T, typename Make>
std::vector<T> each(const PgResult& rows, Make make)
{
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row)
        out.push_back(make(row));
    return out;
}

// Each statement of the view is short: a longer one is cut, not waited for.
constexpr uint32_t STATEMENT_TIMEOUT_MS = 5000;

} // namespace

PlantConnection PlantQueries::session(PlantConnection plant)
{
    plant.statementTimeoutMs = STATEMENT_TIMEOUT_MS;
    plant.applicationName = "pixadj plant-view";
    // The view's statements are short: compiling them (jit) costs more than
    // it saves.
    plant.settings = {{"default_transaction_read_only", "on"}, {"TimeZone", "UTC"}, {"jit", "off"}};
    return plant;
}

PlantQueries::DayStarts PlantQueries::dayStarts(const std::string& firstDay, int32_t count,
                                                const std::string& baseFirstDay, int32_t baseCount,
                                                const std::string& zone)
{
    const PgResult rows = connection_.execute(
        "SELECT span, (extract(epoch FROM ((first + g)::timestamp AT TIME ZONE $5)) * 1000)::bigint "
        "FROM (VALUES (0, $1::date, $2::int), (1, $3::date, $4::int)) AS s (span, first, days), "
        "generate_series(0, days) AS g ORDER BY span, g",
        {firstDay, std::to_string(count), baseFirstDay, std::to_string(baseCount), zone});
    DayStarts starts;
    for (int row = 0; row < rows.rows(); ++row)
        (rows.integer(row, 0) == 0 ? starts.window : starts.baseline).push_back(rows.integer(row, 1));
    return starts;
}

namespace {

// The bodies a control chart counts, by station, in the span of $1, $2.
constexpr const char* BASELINE_BY_STATION =
    "SELECT station, count(*), coalesce(sum(found), 0) FROM runs "
    "WHERE started_at_ms >= $1 AND started_at_ms < $2 AND (result = 1 OR found > 0) GROUP BY station";

} // namespace

PlantQueries::Summary PlantQueries::summary(const std::vector<int64_t>& days, int64_t baseFromMs, int64_t baseUntilMs)
{
    // Day by day, so that each day's runs are grouped by their few stations
    // and results as they come from the covering index (grouped by day over
    // the whole window, the plan sorts every run); the window's own bounds
    // prune the partitions as the statement is planned.
    const PgResult rows = connection_.execute(
        std::string("SELECT 0, station, bodies, defects, 0, 0, 0::bigint, 0::bigint FROM (") + BASELINE_BY_STATION +
            ") AS baseline (station, bodies, defects) UNION ALL "
            "SELECT 1, r.station, r.bodies, r.defects, d.i::int - 1, r.result, r.last_ms, r.runs "
            "FROM unnest($5::bigint[]) WITH ORDINALITY AS d (starts, i), LATERAL ("
            "SELECT station, result, count(*) AS runs, max(started_at_ms) AS last_ms, "
            "count(*) FILTER (WHERE result = 1 OR found > 0) AS bodies, "
            "coalesce(sum(found) FILTER (WHERE result = 1 OR found > 0), 0) AS defects FROM runs "
            "WHERE started_at_ms >= d.starts AND started_at_ms < ($5::bigint[])[d.i + 1] "
            "AND started_at_ms >= $3 AND started_at_ms < $4 GROUP BY station, result) AS r "
            "WHERE d.i < cardinality($5::bigint[])",
        {ms(baseFromMs), ms(baseUntilMs), ms(days.front()), ms(days.back()), arrayOf(days)});
    Summary summary;
    for (int row = 0; row < rows.rows(); ++row) {
        if (rows.integer(row, 0) == 0) {
            summary.baseline.push_back({count32(rows, row, 1), rows.integer(row, 2), rows.integer(row, 3)});
            continue;
        }
        summary.days.push_back({count32(rows, row, 1), static_cast<int32_t>(rows.integer(row, 4)),
                                static_cast<int32_t>(rows.integer(row, 5)), rows.integer(row, 7), rows.integer(row, 6),
                                rows.integer(row, 2), rows.integer(row, 3)});
    }
    return summary;
}

std::vector<PlantQueries::StationTotals> PlantQueries::stationTotals(int64_t fromMs, int64_t untilMs)
{
    const PgResult rows = connection_.execute(BASELINE_BY_STATION, {ms(fromMs), ms(untilMs)});
    return each<StationTotals>(rows, [&](int row) -> StationTotals {
        return {count32(rows, row, 0), rows.integer(row, 1), rows.integer(row, 2)};
    });
}

std::vector<std::pair<int32_t, std::string>> PlantQueries::messages(int64_t fromMs, int64_t untilMs,
                                                                    const std::vector<int32_t>& results)
{
    std::vector<int64_t> codes(results.begin(), results.end());
    const PgResult rows =
        connection_.execute("SELECT r.result, (SELECT message FROM runs WHERE started_at_ms >= $1 AND "
                            "started_at_ms < $2 AND result = r.result LIMIT 1) FROM unnest($3::int[]) AS r (result)",
                            {ms(fromMs), ms(untilMs), arrayOf(codes)});
    return each<std::pair<int32_t, std::string>>(rows, [&](int row) {
        return std::pair(static_cast<int32_t>(rows.integer(row, 0)), rows.isNull(row, 1) ? "" : rows.text(row, 1));
    });
}

std::vector<PlantQueries::BodyPoint> PlantQueries::bodyPoints(int64_t fromMs, int64_t untilMs,
                                                              std::optional<uint32_t> station, std::size_t most)
{
    const PgResult rows =
        connection_.execute("SELECT started_at_ms, id, found FROM runs "
                            "WHERE started_at_ms >= $1 AND started_at_ms < $2 AND (result = 1 OR found > 0) "
                            " AND ($3 = '' OR station = nullif($3, '')::int) ORDER BY started_at_ms, id LIMIT $4",
                            {ms(fromMs), ms(untilMs), stationParameter(station), std::to_string(most)});
    return each<BodyPoint>(rows, [&](int row) -> BodyPoint {
        return {rows.integer(row, 0), rows.integer(row, 1), count32(rows, row, 2)};
    });
}

std::vector<PlantQueries::Run> PlantQueries::bodyRuns(const std::string& serial)
{
    const PgResult rows = connection_.execute(
        "SELECT id, run_id, started_at_ms, station, maker, model, serial, mode, result, message, found, read_back, "
        "new_count, checked, duration_ms FROM (SELECT * FROM runs WHERE serial = $1 "
        " ORDER BY started_at_ms DESC, id DESC LIMIT $2) AS latest ORDER BY started_at_ms, id",
        {serial, std::to_string(MOST_BODY_RUNS)});
    return each<Run>(rows, [&](int row) {
        Run r;
        r.id = rows.integer(row, 0);
        r.runId = rows.text(row, 1);
        r.atMs = rows.integer(row, 2);
        r.station = count32(rows, row, 3);
        r.maker = rows.text(row, 4);
        r.model = rows.text(row, 5);
        r.serial = rows.text(row, 6);
        r.mode = static_cast<int32_t>(rows.integer(row, 7));
        r.result = static_cast<int32_t>(rows.integer(row, 8));
        r.message = rows.text(row, 9);
        r.found = count32(rows, row, 10);
        r.readBack = count32(rows, row, 11);
        r.newCount = count32(rows, row, 12);
        r.checked = count32(rows, row, 13);
        r.durationMs = rows.real(row, 14);
        return r;
    });
}

std::optional<std::string> PlantQueries::serialOf(int64_t run)
{
    const PgResult rows = connection_.execute("SELECT serial FROM runs WHERE id = $1", {std::to_string(run)});
    if (rows.rows() == 0)
        return std::nullopt;
    return rows.text(0, 0);
}

std::vector<PlantQueries::Defect> PlantQueries::defects(const std::vector<int64_t>& runs)
{
    const PgResult rows =
        connection_.execute("SELECT run, compensation, x, y, level, reference, flags, from_camera FROM defects "
                            "WHERE run = ANY($1::bigint[]) ORDER BY run, seq LIMIT $2",
                            {arrayOf(runs), std::to_string(MOST_BODY_DEFECTS + 1)});
    return each<Defect>(rows, [&](int row) -> Defect {
        return {rows.integer(row, 0),  count32(rows, row, 1), count32(rows, row, 2), count32(rows, row, 3),
                count32(rows, row, 4), count32(rows, row, 5), count32(rows, row, 6), rows.text(row, 7) == "t"};
    });
}

PlantQueries::ChangeMark PlantQueries::changeMark()
{
    // The last ids, counted: a run committed after a later one (two
    // stations' transactions) changes the count if not the last id.
    const PgResult rows = connection_.execute(
        "SELECT coalesce(max(id), 0), count(*) FROM runs WHERE id > (SELECT coalesce(max(id), 0) - 1000 FROM runs)");
    return {rows.integer(0, 0), rows.integer(0, 1)};
}

} // namespace pixadj::view
