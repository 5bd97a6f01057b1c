#include "plantview/PlantConnection.h"

#include <charconv>
#include <cstdlib>

#include <libpq-fe.h>

namespace pixadj::view {

namespace {

// libpq's message as one line.
std::string reasonOf(const char* message)
{
    std::string reason;
    for (const char* c = message ? message : ""; *c; ++c) {
        const bool blank = *c == '\n' || *c == '\t' || *c == '\r' || *c == ' ';
        if (!blank)
            reason += *c;
        else if (!reason.empty() && reason.back() != ' ')
            reason += ' ';
    }
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    return reason.empty() ? "no reason given" : reason;
}

} // namespace

PlantRows::PlantRows(pg_result* result) : result_(result)
{
}

PlantRows::~PlantRows()
{
    PQclear(result_);
}

PlantRows::PlantRows(PlantRows&& other) noexcept : result_(other.result_)
{
    other.result_ = nullptr;
}

int PlantRows::count() const
{
    return PQntuples(result_);
}

bool PlantRows::isNull(int row, int column) const
{
    return PQgetisnull(result_, row, column) != 0;
}

std::string_view PlantRows::text(int row, int column) const
{
    return {PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

int64_t PlantRows::integer(int row, int column) const
{
    const std::string_view field = text(row, column);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        throw PlantUnavailable("column " + std::to_string(column) + " is not an integer: '" + std::string(field) + "'");
    return value;
}

double PlantRows::real(int row, int column) const
{
    const std::string field(text(row, column));
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    if (field.empty() || end != field.c_str() + field.size())
        throw PlantUnavailable("column " + std::to_string(column) + " is not a number: '" + field + "'");
    return value;
}

std::optional<std::string> PlantConnection::refusal(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        // libpq's reason may quote the string, password and all.
        PQfreemem(error);
        return std::string("the connection string cannot be read (libpq's keyword=value or postgresql:// form)");
    }
    bool password = false;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (std::string_view(o->keyword) == "password" && o->val && *o->val)
            password = true;
    }
    PQconninfoFree(options);
    if (password)
        return std::string("the connection string holds a password, which would stand in the process list: put it "
                           "in libpq's password file (~/.pgpass, or the file PGPASSFILE names, mode 0600)");
    return std::nullopt;
}

PlantConnection::PlantConnection(const std::string& conninfo)
{
    const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const std::string timeout = std::to_string(CONNECT_TIMEOUT_S);
    const char* values[] = {conninfo.c_str(), timeout.c_str(), "pixadj plant-view", nullptr};
    connection_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string reason = reasonOf(PQerrorMessage(connection_));
        PQfinish(connection_);
        throw PlantUnavailable(reason);
    }
    try {
        // The view's statements are short: compiling them (jit) costs more
        // than it saves.
        const std::string timeoutSetting = "SET statement_timeout = " + std::to_string(STATEMENT_TIMEOUT_MS);
        for (const char* setting : {timeoutSetting.c_str(), "SET default_transaction_read_only = on",
                                    "SET TimeZone = 'UTC'", "SET jit = off"})
            (void)checked(PQexec(connection_, setting));
    } catch (...) {
        PQfinish(connection_);
        throw;
    }
}

PlantConnection::~PlantConnection()
{
    PQfinish(connection_);
}

PlantRows PlantConnection::checked(pg_result* result)
{
    PlantRows rows(result);
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return rows;
    const std::string reason = reasonOf(result ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
    if (!healthy())
        throw PlantConnectionLost(reason);
    throw PlantUnavailable(reason);
}

PlantRows PlantConnection::query(const char* sql, const std::vector<std::string>& parameters)
{
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::string& p : parameters)
        values.push_back(p.c_str());
    return checked(
        PQexecParams(connection_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

bool PlantConnection::healthy() const
{
    return PQstatus(connection_) == CONNECTION_OK;
}

} // namespace pixadj::view
