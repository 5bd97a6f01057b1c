#include "plantview/ReplyCache.h"

namespace pixadj::view {

ReplyCache::ReplyCache(std::size_t mostEntries, std::size_t mostBytes)
    : mostEntries_(mostEntries), mostBytes_(mostBytes)
{
}

ReplyCache::Reply ReplyCache::get(const std::string& key, uint64_t generation, const std::function<ViewAnswer()>& make)
{
    std::promise<Reply> promise;
    std::shared_future<Reply> waiting;
    {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found != entries_.end() && found->second.generation == generation) {
            ages_.splice(ages_.begin(), ages_, found->second.age);
            waiting = found->second.reply;
        } else {
            if (found != entries_.end()) {
                bytes_ -= found->second.bytes;
                ages_.erase(found->second.age);
                entries_.erase(found);
            }
            ages_.push_front(key);
            entries_[key] = {generation, promise.get_future().share(), 0, ages_.begin()};
            ++made_;
        }
    }
    if (waiting.valid())
        return waiting.get();
    Reply reply;
    try {
        reply = std::make_shared<const ViewAnswer>(make());
    } catch (...) {
        reply = std::make_shared<const ViewAnswer>(ViewAnswer::line(500, "the reply could not be made"));
    }
    promise.set_value(reply);
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(key);
    if (entry == entries_.end() || entry->second.generation != generation)
        return reply;
    if (reply->status != 200) {
        ages_.erase(entry->second.age);
        entries_.erase(entry);
        return reply;
    }
    entry->second.bytes = reply->body.size();
    bytes_ += reply->body.size();
    evict();
    return reply;
}

uint64_t ReplyCache::made() const
{
    const std::lock_guard lock(mutex_);
    return made_;
}

void ReplyCache::evict()
{
    while ((entries_.size() > mostEntries_ || bytes_ > mostBytes_) && ages_.size() > 1) {
        const auto entry = entries_.find(ages_.back());
        // One still being made is left to its maker.
        if (entry->second.bytes == 0 &&
            entry->second.reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            break;
        bytes_ -= entry->second.bytes;
        entries_.erase(entry);
        ages_.pop_back();
    }
}

} // namespace pixadj::view
