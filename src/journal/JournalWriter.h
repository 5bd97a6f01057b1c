#pragma once

#include <string>

namespace pixadj {

struct RunRecord;

// Appends a run to the station's journal after its outcome. Nothing here
// can change the run: a journal that is locked, corrupt, of a newer schema
// or on a full disk becomes one line on standard error. The Windows module
// has no journal: there a journal asked for is that one line too.
class JournalWriter {
public:
    // reportPath: the run's report, empty when it left none. With a plant
    // connection (not empty) the run also waits in the station journal's
    // outbox, and the outbox goes to the plant's journal; a plant that cannot
    // be reached is one line on standard error, its runs kept for the next.
    // True when the run is in the station's journal.
    static bool write(const RunRecord& record, const std::string& reportPath, const std::string& journalPath,
                      const std::string& plantConnection = {});
};

} // namespace pixadj
