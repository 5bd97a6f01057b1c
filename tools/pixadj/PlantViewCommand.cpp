#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

#include "Commands.h"
#include "journal/postgres/PlantConnection.h"
#include "plantview/ListenAddress.h"
#include "plantview/PlantViewServer.h"

namespace pixadj::tool {

namespace {

struct PlantViewOptions {
    std::string plant;
    std::string listen = "127.0.0.1:8080";
    std::string zone;
    std::vector<std::string> serverNames;
    unsigned perAddress = 128;
};

// An IANA zone name as PostgreSQL knows them: "Europe/Berlin", "UTC".
bool isZoneName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string::npos)
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '_' || c == '-' || c == '+';
        if (!plain)
            return false;
    }
    return true;
}

// The machine's time zone: /etc/timezone, else the zone file /etc/localtime
// links to, else UTC.
std::string machineZone()
{
    std::ifstream named("/etc/timezone");
    std::string zone;
    if (std::getline(named, zone) && isZoneName(zone))
        return zone;
    std::error_code error;
    const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
    const std::size_t at = target.find("zoneinfo/");
    if (!error && at != std::string::npos && isZoneName(target.substr(at + 9)))
        return target.substr(at + 9);
    return "UTC";
}

int servePlantView(const PlantViewOptions& options)
{
    std::string refusal;
    const std::optional<PlantConnection> plant = PlantConnection::from(options.plant, refusal);
    if (!plant) {
        std::fprintf(stderr, "pixadj plant-view: --plant: %s\n", refusal.c_str());
        return EXIT_USAGE;
    }
    const std::optional<view::ListenAddress> listen = view::ListenAddress::parse(options.listen);
    if (!listen) {
        std::fprintf(stderr, "pixadj plant-view: --listen takes ADDRESS:PORT, as 127.0.0.1:8080 or [::1]:8080\n");
        return EXIT_USAGE;
    }
    const std::string zone = options.zone.empty() ? machineZone() : options.zone;
    if (!isZoneName(zone)) {
        std::fprintf(stderr, "pixadj plant-view: --time-zone takes a zone name, as Europe/Berlin or UTC\n");
        return EXIT_USAGE;
    }
    // The server's threads inherit a mask without the stop signals, which
    // this thread then waits for.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    view::PlantViewServer::Settings settings;
    settings.plant = *plant;
    settings.listen = *listen;
    settings.zone = zone;
    settings.serverNames = options.serverNames;
    settings.perAddress = options.perAddress;
    std::unique_ptr<view::PlantViewServer> server;
    try {
        server = std::make_unique<view::PlantViewServer>(settings);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pixadj plant-view: %s\n", failure.what());
        return EXIT_FAILED;
    }
    const std::string host = listen->v6 ? "[" + listen->host + "]" : listen->host;
    std::printf("pixadj plant-view: listening on http://%s:%u/ (plant time zone %s)\n", host.c_str(),
                static_cast<unsigned>(server->port()), zone.c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    server.reset();
    return EXIT_DONE;
}

} // namespace

CommandAction addPlantViewCommand(CLI::App& pixadj)
{
    auto options = std::make_shared<PlantViewOptions>();
    CLI::App* command =
        pixadj.add_subcommand("plant-view", "serve a read-only web page over the plant's journal (every station)");
    command->add_option("--plant", options->plant, "the plant's PostgreSQL journal, a libpq connection string")
        ->type_name("CONNINFO")
        ->required();
    command->add_option("--listen", options->listen, "the address and port to listen on (default 127.0.0.1:8080)")
        ->type_name("ADDRESS:PORT");
    command
        ->add_option("--time-zone", options->zone,
                     "the plant's time zone, which the page offers beside UTC (default: this machine's)")
        ->type_name("ZONE");
    command
        ->add_option("--server-name", options->serverNames,
                     "a name the page is reached by, as the reverse proxy in front passes it in Host (repeatable)")
        ->type_name("NAME");
    command->add_option("--per-address", options->perAddress, "connections at once from one address (default 128)")
        ->type_name("N")
        ->check(CLI::Range(1, 4096));
    command->footer("Serves the page and its data over plain HTTP on the address given (loopback by default), until "
                    "SIGINT or SIGTERM; put a reverse proxy with TLS and a login in front of it for other machines. "
                    "It only reads: give it a role that may only SELECT. The password comes from libpq's password "
                    "file (~/.pgpass or PGPASSFILE), never from CONNINFO.\n\n"
                    "Exit status: 0 stopped by a signal, 1 cannot listen, 2 usage.");
    return [options] { return servePlantView(*options); };
}

} // namespace pixadj::tool
