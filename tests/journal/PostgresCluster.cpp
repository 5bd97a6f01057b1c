#include "PostgresCluster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <libpq-fe.h>

#include <pwd.h>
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

constexpr int PORT = 5439;

} // namespace

PostgresCluster::PostgresCluster() : bin_(serverPrograms())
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
    if (run(bin_ + "/initdb -D '" + dir_.path() + "/data' -A trust -U pixadj --no-sync -E UTF8 >/dev/null 2>&1") != 0) {
        reason_ = "initdb failed";
        return;
    }
    start();
    if (!running_)
        reason_ = "the server did not start";
}

PostgresCluster::~PostgresCluster()
{
    stop();
}

std::string PostgresCluster::connection(const std::string& role) const
{
    return "host=" + dir_.path() + " port=" + std::to_string(PORT) + " user=" + role + " dbname=postgres";
}

std::string PostgresCluster::sql(const std::string& statements) const
{
    PGconn* connection = PQconnectdb(this->connection().c_str());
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
    running_ = run(bin_ + "/pg_ctl -D '" + dir_.path() + "/data' -w -s -l '" + dir_.path() + "/server.log' -o \"-k '" +
                   dir_.path() + "' -p " + std::to_string(PORT) +
                   " -c listen_addresses='' -c fsync=off\" start >/dev/null 2>&1") == 0;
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
