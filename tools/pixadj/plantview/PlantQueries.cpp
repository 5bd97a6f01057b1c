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

std::vector<int64_t> PlantQueries::dayStarts(const std::string& firstDay, int32_t count, const std::string& zone)
{
    const PgResult rows =
        connection_.execute("SELECT (extract(epoch FROM (($1::date + g)::timestamp AT TIME ZONE $3)) * 1000)::bigint "
                          "FROM generate_series(0, $2::int) AS g ORDER BY g",
                          {firstDay, std::to_string(count), zone});
    return each<int64_t>(rows, [&](int row) { return rows.integer(row, 0); });
}

std::vector<PlantQueries::StationDay> PlantQueries::stationDays(const std::vector<int64_t>& days)
{
    const PgResult rows = connection_.execute(
        "SELECT station, width_bucket(started_at_ms, $3::bigint[]) - 1, count(*), "
        "count(*) FILTER (WHERE result <> 1), max(started_at_ms), count(*) FILTER (WHERE result = 1 OR found > 0), "
        "coalesce(sum(found) FILTER (WHERE result = 1 OR found > 0), 0) "
        "FROM runs WHERE started_at_ms >= $1 AND started_at_ms < $2 GROUP BY 1, 2 ORDER BY 1, 2",
        {ms(days.front()), ms(days.back()), arrayOf(days)});
    return each<StationDay>(rows, [&](int row) -> StationDay {
        return {count32(rows, row, 0), static_cast<int32_t>(rows.integer(row, 1)),
                rows.integer(row, 2),  rows.integer(row, 3),
                rows.integer(row, 4),  rows.integer(row, 5),
                rows.integer(row, 6)};
    });
}

std::vector<PlantQueries::StationTotals> PlantQueries::stationTotals(int64_t fromMs, int64_t untilMs)
{
    const PgResult rows = connection_.execute(
        "SELECT station, count(*), coalesce(sum(found), 0) FROM runs "
        "WHERE started_at_ms >= $1 AND started_at_ms < $2 AND (result = 1 OR found > 0) GROUP BY 1 ORDER BY 1",
        {ms(fromMs), ms(untilMs)});
    return each<StationTotals>(rows, [&](int row) -> StationTotals {
        return {count32(rows, row, 0), rows.integer(row, 1), rows.integer(row, 2)};
    });
}

std::vector<PlantQueries::Failures> PlantQueries::failures(int64_t fromMs, int64_t untilMs,
                                                           std::optional<uint32_t> station)
{
    const PgResult rows =
        connection_.execute("SELECT result, count(*), min(message) FROM runs "
                          "WHERE started_at_ms >= $1 AND started_at_ms < $2 AND result <> 1 "
                          " AND ($3 = '' OR station = nullif($3, '')::int) GROUP BY result ORDER BY 2 DESC, 1",
                          {ms(fromMs), ms(untilMs), stationParameter(station)});
    return each<Failures>(rows, [&](int row) -> Failures {
        return {static_cast<int32_t>(rows.integer(row, 0)), rows.integer(row, 1), rows.text(row, 2)};
    });
}

std::vector<PlantQueries::BodyPoint> PlantQueries::bodyPoints(int64_t fromMs, int64_t untilMs,
                                                              std::optional<uint32_t> station)
{
    const PgResult rows =
        connection_.execute("SELECT started_at_ms, id, found FROM runs "
                          "WHERE started_at_ms >= $1 AND started_at_ms < $2 AND (result = 1 OR found > 0) "
                          " AND ($3 = '' OR station = nullif($3, '')::int) ORDER BY started_at_ms, id",
                          {ms(fromMs), ms(untilMs), stationParameter(station)});
    return each<BodyPoint>(rows, [&](int row) -> BodyPoint {
        return {rows.integer(row, 0), rows.integer(row, 1), count32(rows, row, 2)};
    });
}

std::vector<PlantQueries::DayTotals> PlantQueries::dayTotals(const std::vector<int64_t>& days,
                                                             std::optional<uint32_t> station)
{
    const PgResult rows =
        connection_.execute("SELECT width_bucket(started_at_ms, $3::bigint[]) - 1, count(*), sum(found) FROM runs "
                          "WHERE started_at_ms >= $1 AND started_at_ms < $2 AND (result = 1 OR found > 0) "
                          " AND ($4 = '' OR station = nullif($4, '')::int) GROUP BY 1 ORDER BY 1",
                          {ms(days.front()), ms(days.back()), arrayOf(days), stationParameter(station)});
    return each<DayTotals>(rows, [&](int row) -> DayTotals {
        return {static_cast<int32_t>(rows.integer(row, 0)), rows.integer(row, 1), rows.integer(row, 2)};
    });
}

PlantQueries::Totals PlantQueries::totals(int64_t fromMs, int64_t untilMs, std::optional<uint32_t> station)
{
    const PgResult rows =
        connection_.execute("SELECT count(*), coalesce(sum(found), 0) FROM runs "
                          "WHERE started_at_ms >= $1 AND started_at_ms < $2 AND (result = 1 OR found > 0) "
                          " AND ($3 = '' OR station = nullif($3, '')::int)",
                          {ms(fromMs), ms(untilMs), stationParameter(station)});
    return {rows.integer(0, 0), rows.integer(0, 1)};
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
