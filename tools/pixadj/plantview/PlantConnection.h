#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace pixadj::view {

// The plant could not answer: unreachable, a lost connection, a statement
// cut by its timeout or refused. what() is for the server's own log (libpq's
// reason on one line), never for a reply.
class PlantUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The session itself was lost (the server restarted, the network broke): a
// new connection may well answer.
class PlantConnectionLost : public PlantUnavailable {
public:
    using PlantUnavailable::PlantUnavailable;
};

// The rows of one statement; text of each field as PostgreSQL sends it.
class PlantRows {
public:
    explicit PlantRows(pg_result* result);
    ~PlantRows();
    PlantRows(PlantRows&& other) noexcept;
    PlantRows& operator=(PlantRows&&) = delete;
    PlantRows(const PlantRows&) = delete;
    PlantRows& operator=(const PlantRows&) = delete;

    [[nodiscard]] int count() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    [[nodiscard]] std::string_view text(int row, int column) const;
    // Throws PlantUnavailable for a field that is not of the type.
    [[nodiscard]] int64_t integer(int row, int column) const;
    [[nodiscard]] double real(int row, int column) const;

private:
    pg_result* result_;
};

// One read-only session with the plant's PostgreSQL journal: every statement
// with bound parameters only, a statement timeout and a read-only
// transaction. The connection string names no password (checked by
// refusal()); libpq takes it from its password file.
class PlantConnection {
public:
    static constexpr int STATEMENT_TIMEOUT_MS = 5000;
    static constexpr int CONNECT_TIMEOUT_S = 5;

    // Why a connection string is refused before any connection: it cannot be
    // read, or it holds a password, which would stand in the process list.
    // The line never repeats the string.
    [[nodiscard]] static std::optional<std::string> refusal(const std::string& conninfo);

    // Throws PlantUnavailable.
    explicit PlantConnection(const std::string& conninfo);
    ~PlantConnection();
    PlantConnection(const PlantConnection&) = delete;
    PlantConnection& operator=(const PlantConnection&) = delete;

    // One statement, its parameters bound as text. Throws PlantUnavailable,
    // PlantConnectionLost when the session is gone.
    [[nodiscard]] PlantRows query(const char* sql, const std::vector<std::string>& parameters = {});

    // Whether the session still stands (false after a lost connection).
    [[nodiscard]] bool healthy() const;

private:
    // The rows of a result that succeeded; throws PlantUnavailable with the
    // reason of one that did not.
    PlantRows checked(pg_result* result);

    pg_conn* connection_ = nullptr;
};

} // namespace pixadj::view
