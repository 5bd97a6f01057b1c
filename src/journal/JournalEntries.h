#pragma once

#include <string>

#include "journal/JournalEntry.h"

namespace pixadj {

struct RunRecord;

// The journal's entry of a run, from the run's record after its outcome.
class JournalEntries {
public:
    [[nodiscard]] static JournalEntry fromRecord(const RunRecord& record, const std::string& reportPath);

    // A new run id: 32 random hexadecimal digits, so that runs of several
    // stations never share one.
    [[nodiscard]] static std::string newRunId();
};

} // namespace pixadj
