#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "journal/postgres/PgConnection.h"

namespace pixadj::view {

// The server's sessions with the plant, at most a fixed number, lent to one
// request at a time. A plant that refused a connection is not asked again
// for a second: requests in that time fail at once, so that a plant that is
// down costs the server nothing and is not flooded with connection attempts.
class PlantConnections {
public:
    static constexpr std::chrono::milliseconds RETRY_AFTER{1000};
    static constexpr std::chrono::milliseconds LONGEST_WAIT{5000};

    // A connection lent until the lease ends; one that failed is dropped.
    class Lease {
    public:
        Lease(PlantConnections& owner, std::unique_ptr<PgConnection> connection);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PgConnection& operator*() const { return *connection_; }
        PgConnection* operator->() const { return connection_.get(); }

    private:
        PlantConnections& owner_;
        std::unique_ptr<PgConnection> connection_;
    };

    // plant: the sessions' connection string, bounds and settings.
    PlantConnections(PlantConnection plant, std::size_t most);

    // Throws PlantError: the plant cannot be reached, or every connection
    // stayed busy for LONGEST_WAIT.
    [[nodiscard]] Lease lease();

    // The plant answered another session (the change feed's): the next
    // request may connect at once.
    void plantAnswered();

private:
    void giveBack(std::unique_ptr<PgConnection> connection);

    const PlantConnection plant_;
    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t open_ = 0;
    std::chrono::steady_clock::time_point refusedAt_{};
    bool refused_ = false;
};

} // namespace pixadj::view
