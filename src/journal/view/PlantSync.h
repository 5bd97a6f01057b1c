#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/postgres/PlantConnection.h"

namespace pixadj {

class PlantJournal;

// pixadj plant-sync: empties a station journal's outbox into the plant's
// journal, in its own process, so that no run waits for the network. Each
// run goes whole, in one statement, kept once by its run id; it leaves the
// outbox only after the plant has committed it (a sync stopped in between
// sends it again, and the plant keeps it once). A run the plant refuses stays
// in the outbox, reported once, and the runs after it are sent all the same.
class PlantSync {
public:
    struct Settings {
        std::string journal;
        PlantConnection plant;
        std::size_t batchRuns = 100;      // runs read from the outbox at a time
        std::size_t batchDefects = 50000; // and no more defects than that
    };

    explicit PlantSync(Settings settings);
    ~PlantSync();
    PlantSync(const PlantSync&) = delete;
    PlantSync& operator=(const PlantSync&) = delete;

    // What a pass did.
    struct Pass {
        std::size_t sent = 0;               // runs new to the plant
        std::size_t known = 0;              // runs it held already
        std::size_t refused = 0;            // runs it refused, kept in the outbox
        int64_t waiting = -1;               // runs left in the outbox (-1: not known)
        bool noJournal = false;             // the journal is not there (yet)
        std::optional<std::string> problem; // what stopped the pass
        std::vector<std::string> notes;     // what it tells once: a refused run, a plant left behind
    };

    // One pass over the outbox. Connects to the plant only when a run waits,
    // and keeps the connection for the next pass while it works.
    [[nodiscard]] Pass pass();

    struct Watch {
        uint32_t intervalMs = 2000;    // between passes that emptied the outbox
        uint32_t maxBackoffMs = 60000; // the longest wait after passes that did not
    };

    // Passes until stop is set: after a pass that emptied the outbox it waits
    // the interval; after one that could not, twice its last wait, up to the
    // longest. Tells each change (runs sent, a problem, its end) in one line.
    void watch(const Watch& watch, const std::atomic<bool>& stop,
               const std::function<void(const std::string& line)>& report);

    // "12 runs sent to the plant (2 it held already), 1 refused, 0 waiting"
    [[nodiscard]] static std::string summary(const Pass& pass);

private:
    void send(Pass& pass);

    Settings settings_;
    std::unique_ptr<PlantJournal> plant_;
    std::map<std::string, std::string> refused_; // run id: the plant's reason, told once
};

} // namespace pixadj
