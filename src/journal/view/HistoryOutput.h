#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "journal/JournalEntry.h"
#include "journal/view/HistoryStats.h"

namespace pixadj {

// The forms pixadj history prints runs and their statistics in. Runs are
// written one at a time as they are read, so that a history of any length
// takes the memory of one run. Texts from the journal are shown escaped:
//   - Table: one line a run under a heading, columns aligned; control
//     characters and bytes that are not UTF-8 as \xHH (EscapedText).
//   - Csv: a header line, then one line a run, each text field through
//     CsvField (RFC 4180 quoting, no live formula, no line break); numbers
//     as they are.
//   - Json: an array of the runs, each with its defects, as JsonText writes
//     it (two-space indents; stray bytes as \xHH).
class HistoryOutput {
public:
    enum class Form {
        Table,
        Csv,
        Json
    };
    using Sink = std::function<void(std::string_view)>;

    // Writes through write as it goes.
    HistoryOutput(Form form, Sink write);

    // The run's line (the heading first, before the first run).
    void add(const JournalEntry& run);
    // What ends the output: the heading of an empty table or CSV, the
    // array's end.
    void finish();

    // A run as its JSON object, with its defects.
    [[nodiscard]] static nlohmann::json runJson(const JournalEntry& run);

    [[nodiscard]] static std::string statsText(const HistoryStats& stats);
    [[nodiscard]] static nlohmann::json statsJson(const HistoryStats& stats);

private:
    void begin();

    Form form_;
    Sink write_;
    bool begun_ = false;
    bool anyRun_ = false;
};

} // namespace pixadj
