#include "ViewPlant.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <libpq-fe.h>

#include "journal/postgres/PgConnection.h"
#include "journal/postgres/PlantConnection.h"
#include "journal/postgres/PlantSchema.h"
#include "plantview/ViewDay.h"

namespace pixadj::test {

namespace {

std::string quoted(PGconn* connection, const std::string& text)
{
    char* escaped = PQescapeLiteral(connection, text.c_str(), text.size());
    std::string out = escaped;
    PQfreemem(escaped);
    return out;
}

} // namespace

ViewPlant::ViewPlant()
{
    if (!cluster_.available())
        return;
    // The tables as plant-init makes them.
    std::string refusal;
    const std::optional<PlantConnection> plant = PlantConnection::from(cluster_.connection(), refusal);
    if (!plant) {
        reason_ = "the plant's connection string: " + refusal;
        return;
    }
    PgConnection made(*plant);
    PlantSchema::migrate(made);
    std::ifstream file(std::string(PIXADJ_SOURCE_DIR) + "/tools/pixadj/plantview/sql/PlantPartitions.sql");
    std::stringstream sql;
    sql << file.rdbuf();
    try {
        execute(sql.str());
    } catch (const std::runtime_error& failure) {
        reason_ = std::string("the plant's partitions: ") + failure.what();
    }
}

void ViewPlant::execute(const std::string& sql)
{
    PGconn* connection = PQconnectdb(cluster_.connection().c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    const std::string reason = PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(reason);
}

void ViewPlant::add(const Run& run)
{
    PGconn* connection = PQconnectdb(cluster_.connection().c_str());
    const int n = ++runs_;
    const uint32_t found = run.found > 0 || run.pixels.empty() ? run.found : static_cast<uint32_t>(run.pixels.size());
    std::string sql = "BEGIN; WITH r AS (INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, "
                      "adjust_kind, result, message, found, read_back, new_count, checked, duration_ms, report_path) "
                      "VALUES (" +
                      quoted(connection, "run" + std::to_string(n)) + ", " + std::to_string(run.atMs) + ", " +
                      std::to_string(run.station) + ", 'OVXIM', " + quoted(connection, run.model) + ", " +
                      quoted(connection, run.serial) + ", 0, 1, " + std::to_string(run.result) + ", " +
                      quoted(connection, run.message) + ", " + std::to_string(found) + ", 0, " + std::to_string(found) +
                      ", 0, 8000, '') RETURNING id) ";
    if (run.pixels.empty()) {
        sql += "SELECT id FROM r;";
    } else {
        sql += "INSERT INTO defects (run, seq, compensation, x, y, level, reference, flags, from_camera) SELECT r.id, "
               "p.seq, 1, p.x, p.y, 400, 1200, 0, false FROM r, (VALUES ";
        for (std::size_t i = 0; i < run.pixels.size(); ++i)
            sql += (i ? ", (" : "(") + std::to_string(i) + ", " + std::to_string(run.pixels[i].x) + ", " +
                   std::to_string(run.pixels[i].y) + ")";
        sql += ") AS p (seq, x, y);";
    }
    sql += " COMMIT;";
    PQfinish(connection);
    execute(sql);
}

int64_t ViewPlant::at(const std::string& day, int hour, int minute)
{
    return int64_t{view::ViewDay::parse(day)->days()} * 86'400'000 + (int64_t{hour} * 60 + minute) * 60'000;
}

} // namespace pixadj::test
