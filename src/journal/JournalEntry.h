#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "journal/JournalDefect.h"

namespace pixadj {

// One run as the journal keeps it: the facts of its report that engineers
// ask about across bodies and stations.
struct JournalEntry {
    std::string runId;       // unique among every station's runs
    int64_t startedAtMs = 0; // milliseconds since 1970 UTC
    uint32_t station = 0;    // the station's machine number
    std::string maker;
    std::string model;
    std::string serial;
    int32_t mode = 0;
    uint32_t adjustKind = 0;
    int32_t result = 0;
    std::string message;
    uint32_t found = 0;    // entries of the final defect lists
    uint32_t readBack = 0; // entries of the camera's tables read back
    uint32_t newCount = 0; // entries of the final lists not from the camera
    uint32_t checked = 0;  // pixels the release checks counted as failing
    double durationMs = 0.0;
    std::string reportPath; // empty when the run left no report
    std::vector<JournalDefect> defects;

    bool failed() const;

    bool operator==(const JournalEntry&) const = default;
};

} // namespace pixadj
