#include "PostgresCluster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pixadj::test {

namespace {

// The newest server of Debian's layout, /usr/lib/postgresql/<major>/bin.
std::string serverPrograms()
{
    std::string best;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string bin = entry.path().string() + "/bin";
        if (std::filesystem::exists(bin + "/initdb") && std::filesystem::exists(bin + "/pg_ctl") && bin > best)
            best = bin;
    }
    return best;
}

// The socket's port (its file's name, in the cluster's own directory).
constexpr int SOCKET_PORT = 5439;

// A TCP port of 127.0.0.1 that is free now: the system's pick for a socket
// bound to port 0.
int freePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        close(probe);
    return port;
}

} // namespace

PostgresCluster::PostgresCluster(Listen listen) : bin_(serverPrograms()), listen_(listen)
{
    if (bin_.empty()) {
        reason_ = "no PostgreSQL server programs in /usr/lib/postgresql/*/bin (Debian's postgresql package)";
        return;
    }
    if (geteuid() == 0) {
        const passwd* server = getpwnam("postgres");
        if (!server) {
            reason_ = "run as root and no postgres user to run the server as";
            return;
        }
        if (chown(dir_.path().c_str(), server->pw_uid, server->pw_gid) != 0) {
            reason_ = "the cluster's directory cannot be given to postgres";
            return;
        }
        asServer_ = "runuser -u postgres -- ";
    }
    const std::string authentication =
        listen_ == Listen::Tcp ? " --auth-local=trust --auth-host=scram-sha-256" : " -A trust";
    if (run(bin_ + "/initdb -D '" + dir_.path() + "/data'" + authentication +
            " -U pixadj --no-sync -E UTF8 >/dev/null 2>&1") != 0) {
        reason_ = "initdb failed";
        return;
    }
    // A port another program takes between the pick and the start is
    // picked again.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = listen_ == Listen::Tcp ? freePort() : SOCKET_PORT;
        start();
    }
    if (!running_)
        reason_ = "the server did not start";
}

PostgresCluster::~PostgresCluster()
{
    stop();
}

std::string PostgresCluster::connection(const std::string& role) const
{
    if (listen_ == Listen::Tcp)
        return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + role + " dbname=postgres";
    return "host=" + dir_.path() + " port=" + std::to_string(port_) + " user=" + role + " dbname=postgres";
}

std::string PostgresCluster::socketConnection() const
{
    return "host=" + dir_.path() + " port=" + std::to_string(port_) + " user=pixadj dbname=postgres";
}

std::string PostgresCluster::sql(const std::string& statements) const
{
    PGconn* connection = PQconnectdb(socketConnection().c_str());
    std::string value;
    if (PQstatus(connection) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(connection);
    } else {
        PGresult* result = PQexec(connection, statements.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            ADD_FAILURE() << statements << ": " << PQresultErrorMessage(result);
        else if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
            value = PQgetvalue(result, 0, 0);
        PQclear(result);
    }
    PQfinish(connection);
    return value;
}

std::string PostgresCluster::serverLog() const
{
    std::ifstream log(dir_.path() + "/server.log");
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

void PostgresCluster::start()
{
    const std::string addresses = listen_ == Listen::Tcp ? "127.0.0.1" : "";
    running_ = run(bin_ + "/pg_ctl -D '" + dir_.path() + "/data' -w -s -l '" + dir_.path() + "/server.log' -o \"-k '" +
                   dir_.path() + "' -p " + std::to_string(port_) + " -c listen_addresses='" + addresses +
                   "' -c fsync=off\" start >/dev/null 2>&1") == 0;
}

void PostgresCluster::stop()
{
    if (running_)
        run(bin_ + "/pg_ctl -D '" + dir_.path() + "/data' -w -s -m fast stop >/dev/null 2>&1");
    running_ = false;
}

int PostgresCluster::run(const std::string& command) const
{
    return std::system((asServer_ + command).c_str());
}

} // namespace pixadj::test
