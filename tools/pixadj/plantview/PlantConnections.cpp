#include "plantview/PlantConnections.h"

#include <utility>

namespace pixadj::view {

PlantConnections::Lease::Lease(PlantConnections& owner, std::unique_ptr<PlantConnection> connection)
    : owner_(owner), connection_(std::move(connection))
{
}

PlantConnections::Lease::~Lease()
{
    owner_.giveBack(std::move(connection_));
}

PlantConnections::PlantConnections(std::string conninfo, std::size_t most) : conninfo_(std::move(conninfo)), most_(most)
{
}

PlantConnections::Lease PlantConnections::lease()
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + LONGEST_WAIT;
    while (idle_.empty() && open_ >= most_) {
        if (returned_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= most_)
            throw PlantUnavailable("every connection to the plant stayed busy");
    }
    if (!idle_.empty()) {
        std::unique_ptr<PlantConnection> connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    if (refused_ && std::chrono::steady_clock::now() - refusedAt_ < RETRY_AFTER)
        throw PlantUnavailable("the plant refused a connection a moment ago");
    ++open_;
    lock.unlock();
    try {
        auto connection = std::make_unique<PlantConnection>(conninfo_);
        const std::lock_guard relock(mutex_);
        refused_ = false;
        return Lease(*this, std::move(connection));
    } catch (const PlantUnavailable&) {
        const std::lock_guard relock(mutex_);
        --open_;
        refused_ = true;
        refusedAt_ = std::chrono::steady_clock::now();
        returned_.notify_one();
        throw;
    }
}

void PlantConnections::plantAnswered()
{
    const std::lock_guard lock(mutex_);
    refused_ = false;
}

void PlantConnections::giveBack(std::unique_ptr<PlantConnection> connection)
{
    const std::lock_guard lock(mutex_);
    if (connection && connection->healthy())
        idle_.push_back(std::move(connection));
    else if (connection)
        --open_;
    returned_.notify_one();
}

} // namespace pixadj::view
