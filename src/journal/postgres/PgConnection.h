#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/postgres/PgResult.h"
#include "journal/postgres/PlantConnection.h"
#include "journal/postgres/PlantError.h"

struct pg_conn;

namespace pixadj {

// One connection to the plant's PostgreSQL database, owned for the object's
// life. Nothing waits without a bound: the connection is made within its
// connect timeout, every statement has the server's statement_timeout and
// lock_timeout, and a server that sends nothing for longer than the
// statement's bound gives up the connection. Every result is checked; every
// failure is a PlantError whose message repeats nothing of the connection
// string.
class PgConnection {
public:
    explicit PgConnection(const PlantConnection& plant);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement, its parameters in text form, and gives its rows.
    [[nodiscard]] PgResult execute(std::string_view sql, const std::vector<std::string>& parameters = {});
    // Runs a text of statements without parameters (a migration's own SQL).
    void executeScript(std::string_view sql);
    // Runs one query and gives its rows one at a time, as the server sends
    // them, so that what is held is one row.
    void stream(std::string_view sql, const std::vector<std::string>& parameters,
                const std::function<void(const PgResult& row)>& visit);

    // False once a failure has left the connection unusable.
    [[nodiscard]] bool usable() const { return usable_; }

    // A name for a statement's text ("sync_role" as "sync_role", any other
    // as a quoted identifier).
    [[nodiscard]] std::string identifier(std::string_view name) const;

    [[nodiscard]] const PlantConnection& plant() const { return plant_; }

private:
    // Sends a statement (a script without parameters), its rows one at a
    // time when singleRows.
    void send(std::string_view sql, const std::vector<std::string>* parameters, bool singleRows = false);
    [[nodiscard]] PgResult results();
    void waitFor(bool forWriting, const char* what);
    // The next result of the statement sent, nullptr after its last.
    [[nodiscard]] pg_result* nextResult(const char* what);
    [[nodiscard]] PlantError failure(PlantError::Kind kind, const std::string& reason);
    [[nodiscard]] PlantError failureOf(const PgResult& result);

    PlantConnection plant_;
    pg_conn* connection_ = nullptr;
    bool usable_ = true;
};

} // namespace pixadj
