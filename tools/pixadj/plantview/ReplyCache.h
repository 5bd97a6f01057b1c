#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plantview/ViewAnswer.h"

namespace pixadj::view {

// The replies the plant gave, by request and by the plant's generation (what
// the change feed counts): pages that ask the same while nothing changed get
// one reply, and requests that arrive while it is being made wait for it
// rather than asking the plant again. So fifty open pages that refresh after
// a new run cost the plant what one does. Failures are not kept.
class ReplyCache {
public:
    using Reply = std::shared_ptr<const ViewAnswer>;

    ReplyCache(std::size_t mostEntries, std::size_t mostBytes);

    // The reply for key at generation, made by make once.
    [[nodiscard]] Reply get(const std::string& key, uint64_t generation, const std::function<ViewAnswer()>& make);

    // Replies made (not taken from the cache) so far.
    [[nodiscard]] uint64_t made() const;

private:
    struct Entry {
        uint64_t generation = 0;
        std::shared_future<Reply> reply;
        std::size_t bytes = 0;
        std::list<std::string>::iterator age;
    };

    void evict();

    const std::size_t mostEntries_;
    const std::size_t mostBytes_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::list<std::string> ages_; // the most recently used first
    std::size_t bytes_ = 0;
    uint64_t made_ = 0;
};

} // namespace pixadj::view
