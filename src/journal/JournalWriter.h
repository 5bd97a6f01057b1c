#pragma once

#include <string>

namespace pixadj {

struct RunRecord;

// Appends a run to the station's journal after its outcome. Nothing here
// can change the run, and nothing here waits for the network: a journal
// that is locked, corrupt, of a newer schema, on a full disk or on a network
// share becomes one line on standard error.
class JournalWriter {
public:
    // reportPath: the run's report, empty when it left none. forThePlant:
    // the run also waits in the station journal's outbox, in the same
    // transaction, for pixadj plant-sync to send it to the plant's journal.
    // True when the run is in the station's journal.
    [[nodiscard]] static bool write(const RunRecord& record, const std::string& reportPath,
                                    const std::string& journalPath, bool forThePlant = false);
};

} // namespace pixadj
