#pragma once

#include <string>

#include "support/TemporaryDirectory.h"

namespace pixadj::test {

// A throwaway PostgreSQL cluster of Debian's server package: initdb into a
// temporary directory, the server on a Unix socket there, trust
// authentication, stopped and removed with the object. With Listen::Tcp it
// also listens on 127.0.0.1, on a port it picks, where a role logs in with
// its password (SCRAM), as a station's sync on another computer would. As
// root, the server runs as the postgres user (it refuses root). available()
// is false, with the reason, when the server's programs are not installed.
class PostgresCluster {
public:
    enum class Listen {
        Socket,
        Tcp
    };

    explicit PostgresCluster(Listen listen = Listen::Socket);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool available() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }

    // The libpq connection string of its database, as its superuser or as
    // another role: over TCP with Listen::Tcp.
    std::string connection(const std::string& role = "pixadj") const;
    // The TCP port (Listen::Tcp).
    int port() const { return port_; }

    // Runs SQL as the superuser (statements without parameters); the first
    // row's first value, empty when there is none; a test failure when it
    // fails.
    std::string sql(const std::string& statements) const;

    // The server's log (with log_statement set for a role: its statements).
    std::string serverLog() const;

    void stop();
    void start();

private:
    int run(const std::string& command) const;
    // Through the socket, where every role is trusted.
    std::string socketConnection() const;

    TemporaryDirectory dir_{"pixadj-pg"};
    std::string bin_;
    std::string asServer_; // what runs a command as the server's user
    std::string reason_;
    Listen listen_;
    int port_ = 0;
    bool running_ = false;
};

} // namespace pixadj::test
