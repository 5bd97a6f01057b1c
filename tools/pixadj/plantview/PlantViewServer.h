#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "journal/postgres/PlantConnection.h"
#include "plantview/ListenAddress.h"

namespace pixadj::view {

// The plant view's HTTP server (libmicrohttpd): the page's files from the
// program's memory, its data as JSON from the plant and the live stream of
// the plant's changes. GET only; every reply carries a strict content
// security policy. Connections are capped per client address and in all,
// idle ones time out, each has a bounded memory.
class PlantViewServer {
public:
    struct Settings {
        // The plant's journal, as a role that may only read it; the server's
        // sessions make their statements read-only and short themselves.
        PlantConnection plant;
        ListenAddress listen{"127.0.0.1", 8080, false};
        std::string zone = "UTC"; // the plant's time zone, for tz=local
        // Names a request's Host may give besides the listen address and
        // localhost (the reverse proxy's): a page of another site that a
        // browser is tricked into sending here is refused.
        std::vector<std::string> serverNames;
        unsigned perAddress = 128;
        unsigned connections = 512;
        unsigned threads = 4;
        std::chrono::milliseconds pollInterval{1000};
        std::chrono::seconds idleTimeout{20};
        // The bodies a c chart takes at most: a window that holds more would
        // cost the server more memory than one request should.
        std::size_t mostChartBodies = 2'000'000;
    };

    // Listens at once; throws std::runtime_error when it cannot.
    explicit PlantViewServer(const Settings& settings);
    ~PlantViewServer();
    PlantViewServer(const PlantViewServer&) = delete;
    PlantViewServer& operator=(const PlantViewServer&) = delete;

    // The port it listens on (the one the system picked for port 0).
    [[nodiscard]] uint16_t port() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pixadj::view
