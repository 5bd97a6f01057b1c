#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "journal/postgres/PlantConnection.h"

namespace pixadj::view {

// The one watcher of the plant for the whole server: a thread that asks the
// plant every interval whether runs arrived, and counts a generation for
// each change. Replies are kept per generation and the live pages are told
// of each; so a hundred open pages cost the plant one small statement an
// interval. A plant that cannot be reached is asked again after a growing
// pause (up to 16 intervals), never in a loop.
class ChangeFeed {
public:
    struct State {
        uint64_t generation = 0; // 0 until the plant first answered
        bool up = false;
        int64_t changedMs = 0; // when the feed saw the last change (wall clock)
        int64_t checkedMs = 0; // when the plant last answered
        bool operator==(const State&) const = default;
    };
    // Called on the feed's thread after each look at the plant.
    using Listener = std::function<void(const State& state, bool changed)>;

    // plant: the feed's session, as the queries take it.
    ChangeFeed(PlantConnection plant, std::chrono::milliseconds interval, Listener listener);
    ~ChangeFeed();
    ChangeFeed(const ChangeFeed&) = delete;
    ChangeFeed& operator=(const ChangeFeed&) = delete;

    [[nodiscard]] State state() const;

private:
    void watch();

    const PlantConnection plant_;
    const std::chrono::milliseconds interval_;
    const Listener listener_;
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    State state_;
    std::thread thread_;
};

} // namespace pixadj::view
