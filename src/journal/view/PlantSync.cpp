#include "journal/view/PlantSync.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "journal/postgres/PlantJournal.h"
#include "journal/view/StationOutbox.h"
#include "platform/WallClock.h"

namespace pixadj {

namespace {

// Waits for a stop at least this often.
constexpr uint32_t STOP_CHECK_MS = 200;

std::string runs(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " run" : " runs");
}

} // namespace

PlantSync::PlantSync(Settings settings) : settings_(std::move(settings))
{
}

PlantSync::~PlantSync() = default;

PlantSync::Pass PlantSync::pass()
{
    Pass pass;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::u8path(settings_.journal), error)) {
        pass.noJournal = true;
        return pass;
    }
    for (bool again = false;; again = true) {
        const bool carried = plant_ != nullptr;
        try {
            send(pass);
            pass.problem.reset();
            return pass;
        } catch (const PlantError& failure) {
            pass.problem = failure.what();
            // A plant that failed is connected to afresh, its version read
            // again: at once when the connection kept from the last pass
            // was lost meanwhile (a plant that restarted).
            plant_.reset();
            if (again || !carried || failure.kind() != PlantError::Kind::Unreachable)
                return pass;
        } catch (const JournalError& failure) {
            pass.problem = failure.what();
            plant_.reset();
            return pass;
        }
    }
}

void PlantSync::send(Pass& pass)
{
    StationOutbox outbox(settings_.journal);
    int64_t after = 0;
    for (;;) {
        const std::vector<StationOutbox::Waiting> batch =
            outbox.next(after, settings_.batchRuns, settings_.batchDefects);
        if (batch.empty())
            break;
        if (!plant_) {
            plant_ = std::make_unique<PlantJournal>(settings_.plant);
            if (std::optional<std::string> note = plant_->readyForWriting())
                pass.notes.push_back(*note);
        }
        std::vector<int64_t> held;
        try {
            for (const StationOutbox::Waiting& waiting : batch) {
                after = waiting.id;
                const std::string& runId = waiting.entry.runId;
                try {
                    ++(plant_->append(waiting.entry) ? pass.sent : pass.known);
                    held.push_back(waiting.id);
                    refused_.erase(runId);
                } catch (const PlantError& failure) {
                    if (failure.kind() != PlantError::Kind::Refused)
                        throw;
                    ++pass.refused;
                    if (std::exchange(refused_[runId], failure.what()) != failure.what())
                        pass.notes.push_back("run " + runId +
                                             " refused by the plant, kept in the outbox: " + failure.what());
                }
            }
        } catch (...) {
            // What the plant has committed leaves the outbox all the same.
            outbox.remove(held);
            throw;
        }
        outbox.remove(held);
    }
    pass.waiting = outbox.count();
}

std::string PlantSync::summary(const Pass& pass)
{
    std::string text = runs(pass.sent + pass.known) + " sent to the plant";
    if (pass.known)
        text += " (" + std::to_string(pass.known) + " it held already)";
    if (pass.refused)
        text += ", " + std::to_string(pass.refused) + " refused";
    if (pass.waiting >= 0)
        text += ", " + std::to_string(pass.waiting) + " waiting";
    return text;
}

void PlantSync::watch(const Watch& watch, const std::atomic<bool>& stop,
                      const std::function<void(const std::string& line)>& report)
{
    WallClock& clock = WallClock::current();
    uint32_t wait = watch.intervalMs;
    std::optional<std::string> told; // the problem last told
    bool toldNoJournal = false;
    while (!stop.load()) {
        const Pass pass = this->pass();
        for (const std::string& note : pass.notes)
            report(note);
        if (pass.noJournal) {
            if (!std::exchange(toldNoJournal, true))
                report("waiting for the journal " + settings_.journal + ", which the station's first run makes");
            wait = watch.intervalMs;
        } else if (pass.problem) {
            if (pass.sent + pass.known > 0)
                report(summary(pass));
            wait = told ? std::min(std::max(wait, 1u) * 2, watch.maxBackoffMs) : watch.intervalMs;
            if (told != pass.problem)
                report(*pass.problem + "; the runs wait in the outbox, tried again after " +
                       PlantConnection::seconds(wait) + ", then less often (at most every " +
                       PlantConnection::seconds(watch.maxBackoffMs) + ")");
            told = pass.problem;
        } else {
            if (told)
                report("the plant journal is reached again");
            told.reset();
            toldNoJournal = false;
            if (pass.sent + pass.known > 0)
                report(summary(pass));
            wait = watch.intervalMs;
        }
        for (uint32_t waited = 0; waited < wait && !stop.load();) {
            const uint32_t step = std::min(STOP_CHECK_MS, wait - waited);
            clock.sleep(step);
            waited += step;
        }
    }
}

} // namespace pixadj
