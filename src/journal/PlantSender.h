#pragma once

#include <cstddef>
#include <string>

namespace pixadj {

class StationJournal;

// Sends the station journal's outbox to the plant's journal, oldest run
// first, taking each run out of the outbox once the plant holds it: at least
// once, the plant keeping a run id once. A plant that cannot be reached, or
// fails on a run, stops the sending with one line on standard error; what is
// left waits for the next run.
class PlantSender {
public:
    // The runs the plant took from the outbox (new to it or not).
    static std::size_t send(StationJournal& journal, const std::string& connection) noexcept;
};

} // namespace pixadj
