#include "journal/PlantSender.h"

#include <cstdio>
#include <exception>

#include "journal/postgres/PlantJournal.h"
#include "journal/sqlite/StationJournal.h"

namespace pixadj {

std::size_t PlantSender::send(StationJournal& journal, const std::string& connection) noexcept
{
    std::size_t sent = 0;
    std::size_t waiting = 0;
    try {
        HistoryFilter unsent;
        unsent.unsentOnly = true;
        const std::vector<JournalEntry> runs = journal.runs(unsent);
        waiting = runs.size();
        if (runs.empty())
            return 0;
        PlantJournal plant(connection);
        for (const JournalEntry& run : runs) {
            plant.append(run);
            // Were the station to stop here, the plant would get the run again
            // and keep it once.
            journal.markSent(run.runId);
            ++sent;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pixadj: %s; %zu runs kept for the plant's journal\n", failure.what(), waiting - sent);
    } catch (...) {
        std::fprintf(stderr, "pixadj: plant journal not written; %zu runs kept for it\n", waiting - sent);
    }
    return sent;
}

} // namespace pixadj
