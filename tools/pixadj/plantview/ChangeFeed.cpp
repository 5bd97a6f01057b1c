#include "plantview/ChangeFeed.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "journal/postgres/PgConnection.h"
#include "plantview/PlantQueries.h"

namespace pixadj::view {

namespace {

int64_t wallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr int LONGEST_PAUSE = 16; // intervals

} // namespace

ChangeFeed::ChangeFeed(PlantConnection plant, std::chrono::milliseconds interval, Listener listener)
    : plant_(std::move(plant)), interval_(interval), listener_(std::move(listener)), thread_([this] { watch(); })
{
}

ChangeFeed::~ChangeFeed()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

ChangeFeed::State ChangeFeed::state() const
{
    const std::lock_guard lock(mutex_);
    return state_;
}

void ChangeFeed::watch()
{
    std::unique_ptr<PgConnection> connection;
    std::optional<PlantQueries::ChangeMark> last;
    int pause = 1;
    std::string lastReason;
    for (;;) {
        std::optional<PlantQueries::ChangeMark> mark;
        try {
            if (!connection || !connection->usable())
                connection = std::make_unique<PgConnection>(plant_);
            mark = PlantQueries(*connection).changeMark();
            if (!lastReason.empty())
                std::fprintf(stderr, "pixadj plant-view: the plant answers again\n");
            lastReason.clear();
            pause = 1;
        } catch (const JournalError& failure) {
            connection.reset();
            // Said once for each new reason, not at every attempt.
            if (failure.what() != lastReason)
                std::fprintf(stderr, "pixadj plant-view: the plant cannot be reached: %s\n", failure.what());
            lastReason = failure.what();
            pause = std::min(pause * 2, LONGEST_PAUSE);
        }
        State now;
        bool changed = false;
        {
            const std::lock_guard lock(mutex_);
            const State before = state_;
            state_.up = mark.has_value();
            if (mark) {
                state_.checkedMs = wallClockMs();
                if (!last || *mark != *last) {
                    ++state_.generation;
                    state_.changedMs = state_.checkedMs;
                    last = mark;
                }
            }
            changed = state_.generation != before.generation || state_.up != before.up;
            now = state_;
        }
        listener_(now, changed);
        std::unique_lock lock(mutex_);
        if (stop_.wait_for(lock, interval_ * (mark ? 1 : pause), [this] { return stopping_; }))
            return;
    }
}

} // namespace pixadj::view
