#include "plantview/PlantConnections.h"

#include <utility>

namespace pixadj::view {

PlantConnections::Lease::Lease(PlantConnections& owner, std::unique_ptr<PgConnection> connection)
    : owner_(owner), connection_(std::move(connection))
{
}

PlantConnections::Lease::~Lease()
{
    owner_.giveBack(std::move(connection_));
}

PlantConnections::PlantConnections(PlantConnection plant, std::size_t most) : plant_(std::move(plant)), most_(most)
{
}

PlantConnections::Lease PlantConnections::lease()
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + LONGEST_WAIT;
    while (idle_.empty() && open_ >= most_) {
        if (returned_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= most_)
            throw PlantError(PlantError::Kind::NoAnswer, "plant journal: every connection to the plant stayed busy");
    }
    if (!idle_.empty()) {
        std::unique_ptr<PgConnection> connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    if (refused_ && std::chrono::steady_clock::now() - refusedAt_ < RETRY_AFTER)
        throw PlantError(PlantError::Kind::Unreachable, "plant journal: the plant refused a connection a moment ago");
    ++open_;
    lock.unlock();
    try {
        auto connection = std::make_unique<PgConnection>(plant_);
        const std::lock_guard relock(mutex_);
        refused_ = false;
        return Lease(*this, std::move(connection));
    } catch (const PlantError&) {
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

void PlantConnections::giveBack(std::unique_ptr<PgConnection> connection)
{
    const std::lock_guard lock(mutex_);
    if (connection && connection->usable())
        idle_.push_back(std::move(connection));
    else if (connection)
        --open_;
    returned_.notify_one();
}

} // namespace pixadj::view
