#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pixadj {

// Where the plant's journal is and how long its waits may be: a libpq
// connection string ("host=/run/postgresql dbname=plant" or a postgresql://
// URI) that holds no password, which would stand in the process list and the
// environment. The password comes from libpq's password file (~/.pgpass, or
// the file PGPASSFILE names, mode 0600).
class PlantConnection {
public:
    // The string read by libpq's own parser, or nothing, with why in refusal:
    // a string it does not take (libpq's reason is not given, since it quotes
    // the string) or one with a password; where libpq has no TLS, one whose
    // sslmode (or PGSSLMODE) asks for TLS.
    [[nodiscard]] static std::optional<PlantConnection> from(const std::string& conninfo, std::string& refusal);

    // The keywords and values the string gives.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& parameters() const { return parameters_; }

    // A message of libpq or the server with every value of the string in it
    // replaced by its keyword in angle brackets ("<host>"), in one line.
    [[nodiscard]] std::string redacted(const std::string& message) const;

    // The bounds: a connection made, a statement run (the server's
    // statement_timeout), a lock waited for (its lock_timeout).
    uint32_t connectTimeoutMs = 5000;
    uint32_t statementTimeoutMs = 10000;
    uint32_t lockTimeoutMs = 5000;
    // What the server shows for the session (pg_stat_activity).
    std::string applicationName = "pixadj";
    // Further settings of the session (name, value), sent with the
    // connection: a reader's default_transaction_read_only, its TimeZone.
    std::vector<std::pair<std::string, std::string>> settings;

    // A bound as a message gives it: "5 s", "0.25 s".
    [[nodiscard]] static std::string seconds(uint32_t milliseconds);

private:
    std::vector<std::pair<std::string, std::string>> parameters_;
};

} // namespace pixadj
