#include "journal/postgres/PgConnection.h"

#include <cstdio>
#include <optional>

#include <libpq-fe.h>

#include "journal/postgres/SocketWait.h"
#include "platform/WallClock.h"

namespace pixadj {

namespace {

// What a statement may take beyond the server's own bound before the plant
// counts as not answering.
constexpr int64_t ANSWER_GRACE_MS = 5000;

// The class of a failure from its SQLSTATE: a value the plant does not take
// (class 22) or a constraint it holds (23) refuses the row itself.
PlantError::Kind kindOf(const std::string& sqlState)
{
    if (sqlState.rfind("22", 0) == 0 || sqlState.rfind("23", 0) == 0)
        return PlantError::Kind::Refused;
    if (sqlState.rfind("08", 0) == 0 || sqlState.rfind("57P", 0) == 0)
        return PlantError::Kind::Unreachable;
    return PlantError::Kind::Failed;
}

// What the plant's bounds mean, for the message that names the one hit.
std::string boundOf(const std::string& sqlState, const PlantConnection& plant)
{
    if (sqlState == "57014")
        return " (the statement ran past its statement_timeout of " +
               PlantConnection::seconds(plant.statementTimeoutMs) + ")";
    if (sqlState == "55P03")
        return " (a lock was waited for past the lock_timeout of " + PlantConnection::seconds(plant.lockTimeoutMs) +
               ")";
    if (sqlState == "25P03")
        return " (a transaction stood idle past its bound)";
    return {};
}

// A word of libpq's options, its blanks and backslashes escaped.
std::string optionText(const std::string& word)
{
    std::string text;
    for (const char c : word) {
        if (c == ' ' || c == '\\')
            text += '\\';
        text += c;
    }
    return text;
}

} // namespace

PgConnection::PgConnection(const PlantConnection& plant) : plant_(plant)
{
    std::vector<std::string> keywords;
    std::vector<std::string> values;
    std::string options;
    bool named = false;
    for (const auto& [keyword, value] : plant_.parameters()) {
        if (keyword == "options") {
            options = value;
            continue;
        }
        named = named || keyword == "application_name";
        keywords.push_back(keyword);
        values.push_back(value);
    }
    // The server's bounds for every statement of the session, and the
    // session's own settings.
    const std::string statement = std::to_string(plant_.statementTimeoutMs);
    options += (options.empty() ? "" : " ") + std::string("-c statement_timeout=") + statement +
               " -c lock_timeout=" + std::to_string(plant_.lockTimeoutMs) +
               " -c idle_in_transaction_session_timeout=" + statement;
    for (const auto& [name, value] : plant_.settings)
        options += " -c " + optionText(name) + "=" + optionText(value);
    keywords.emplace_back("options");
    values.push_back(options);
    keywords.emplace_back("client_encoding");
    values.emplace_back("UTF8");
    if (!named) {
        keywords.emplace_back("application_name");
        values.push_back(plant_.applicationName);
    }
    std::vector<const char*> keywordPointers;
    std::vector<const char*> valuePointers;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        keywordPointers.push_back(keywords[i].c_str());
        valuePointers.push_back(values[i].c_str());
    }
    keywordPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);

    connection_ = PQconnectStartParams(keywordPointers.data(), valuePointers.data(), 0);
    if (!connection_)
        throw PlantError(PlantError::Kind::Unreachable, "plant journal: no memory for a connection");
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
    // The whole of it within the connect timeout, which libpq itself keeps
    // only when it waits on its own.
    WallClock& clock = WallClock::current();
    const int64_t deadline = clock.nowMs() + plant_.connectTimeoutMs;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(connection_) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        const int socket = PQsocket(connection_);
        const int64_t left = deadline - clock.nowMs();
        if (socket < 0 || left <= 0 || !SocketWait::current().ready(socket, polling == PGRES_POLLING_WRITING, left)) {
            const PlantError noAnswer(PlantError::Kind::NoAnswer,
                                      "plant journal: no connection within the connect timeout of " +
                                          PlantConnection::seconds(plant_.connectTimeoutMs));
            PQfinish(connection_);
            throw noAnswer;
        }
        polling = PQconnectPoll(connection_);
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        const PlantError unreachable(PlantError::Kind::Unreachable,
                                     "plant journal: " + plant_.redacted(PQerrorMessage(connection_)));
        PQfinish(connection_);
        throw unreachable;
    }
    if (PQsetnonblocking(connection_, 1) != 0) {
        PQfinish(connection_);
        throw PlantError(PlantError::Kind::Unreachable, "plant journal: the connection cannot be made non-blocking");
    }
}

PgConnection::~PgConnection()
{
    PQfinish(connection_);
}

PlantError PgConnection::failure(PlantError::Kind kind, const std::string& reason)
{
    if (kind == PlantError::Kind::Unreachable || kind == PlantError::Kind::NoAnswer)
        usable_ = false;
    return PlantError(kind, "plant journal: " + reason);
}

PlantError PgConnection::failureOf(const PgResult& result)
{
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    const std::string sqlState = state ? state : "";
    if (PQstatus(connection_) != CONNECTION_OK)
        usable_ = false;
    // The server's message alone: its detail repeats the row (a new run's
    // id among it), which would make each refusal of the same run another.
    const char* primary = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
    const char* message = primary ? primary : PQerrorMessage(connection_);
    PlantError::Kind kind = sqlState.empty() && !usable_ ? PlantError::Kind::Unreachable : kindOf(sqlState);
    if (kind == PlantError::Kind::Unreachable)
        usable_ = false;
    return PlantError(kind, "plant journal: " + plant_.redacted(message) + boundOf(sqlState, plant_), sqlState);
}

void PgConnection::waitFor(bool forWriting, const char* what)
{
    const int socket = PQsocket(connection_);
    const int64_t bound = int64_t{plant_.statementTimeoutMs} + ANSWER_GRACE_MS;
    if (socket < 0)
        throw failure(PlantError::Kind::Unreachable, "the connection is lost");
    if (!SocketWait::current().ready(socket, forWriting, bound))
        throw failure(PlantError::Kind::NoAnswer, std::string("no answer from the plant within ") +
                                                      PlantConnection::seconds(static_cast<uint32_t>(bound)) + " (" +
                                                      what + ")");
}

void PgConnection::send(std::string_view sql, const std::vector<std::string>* parameters, bool singleRows)
{
    if (!usable_)
        throw failure(PlantError::Kind::Unreachable, "the connection is lost");
    const std::string text(sql);
    int sent = 0;
    if (parameters) {
        std::vector<const char*> values;
        values.reserve(parameters->size());
        for (const std::string& value : *parameters)
            values.push_back(value.c_str());
        sent = PQsendQueryParams(connection_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    } else {
        sent = PQsendQuery(connection_, text.c_str());
    }
    if (sent == 0)
        throw failureOf(PgResult(nullptr));
    // At once after the statement is sent, before anything is read.
    if (singleRows && PQsetSingleRowMode(connection_) == 0)
        throw failure(PlantError::Kind::Failed, "the rows cannot be read one at a time");
    for (int flushed = PQflush(connection_); flushed != 0; flushed = PQflush(connection_)) {
        if (flushed < 0)
            throw failureOf(PgResult(nullptr));
        waitFor(true, "sending a statement");
        // What the server sends meanwhile is read, so that it never waits
        // for us while we wait for it.
        if (PQconsumeInput(connection_) == 0)
            throw failureOf(PgResult(nullptr));
    }
}

pg_result* PgConnection::nextResult(const char* what)
{
    while (PQisBusy(connection_)) {
        waitFor(false, what);
        if (PQconsumeInput(connection_) == 0)
            throw failureOf(PgResult(nullptr));
    }
    return PQgetResult(connection_);
}

PgResult PgConnection::execute(std::string_view sql, const std::vector<std::string>& parameters)
{
    send(sql, &parameters);
    return results();
}

void PgConnection::executeScript(std::string_view sql)
{
    send(sql, nullptr);
    (void)results();
}

PgResult PgConnection::results()
{
    // Every result of the statement is read, the first failure kept.
    std::optional<PgResult> kept;
    std::optional<PgResult> failed;
    while (pg_result* next = nextResult("waiting for a statement's result")) {
        PgResult result(next);
        const ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            kept.emplace(std::move(result));
        else if (!failed)
            failed.emplace(std::move(result));
    }
    if (failed)
        throw failureOf(*failed);
    if (!kept)
        throw failure(PlantError::Kind::Failed, "a statement gave no result");
    return std::move(*kept);
}

void PgConnection::stream(std::string_view sql, const std::vector<std::string>& parameters,
                          const std::function<void(const PgResult& row)>& visit)
{
    send(sql, &parameters, true);
    std::optional<PgResult> failed;
    while (pg_result* next = nextResult("waiting for the next row")) {
        PgResult result(next);
        const ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_SINGLE_TUPLE) {
            try {
                visit(result);
            } catch (...) {
                // The rest of the rows are still on their way: the
                // connection is given up rather than read to the end.
                usable_ = false;
                throw;
            }
        } else if (status != PGRES_TUPLES_OK && !failed) {
            failed.emplace(std::move(result));
        }
    }
    if (failed)
        throw failureOf(*failed);
}

std::string PgConnection::identifier(std::string_view name) const
{
    char* quoted = PQescapeIdentifier(connection_, name.data(), name.size());
    if (!quoted)
        throw PlantError(PlantError::Kind::Failed, "plant journal: a name that cannot be quoted");
    std::string text = quoted;
    PQfreemem(quoted);
    return text;
}

} // namespace pixadj
