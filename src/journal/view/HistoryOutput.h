#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "journal/JournalEntry.h"
#include "journal/view/HistoryStats.h"

namespace pixadj {

// The forms pixadj history prints runs and their statistics in.
class HistoryOutput {
public:
    // One line a run under a heading, columns aligned.
    static std::string table(const std::vector<JournalEntry>& runs);
    // A header line, then one line a run; fields quoted where they need it.
    static std::string csv(const std::vector<JournalEntry>& runs);
    // An array of the runs, each with its defects.
    static nlohmann::json json(const std::vector<JournalEntry>& runs);

    static std::string statsText(const HistoryStats& stats);
    static nlohmann::json statsJson(const HistoryStats& stats);
};

} // namespace pixadj
