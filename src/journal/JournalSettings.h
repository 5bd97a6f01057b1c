#pragma once

#include <string>

namespace pixadj {

// Whether runs are journalled: PIXADJ_JOURNAL names the station's SQLite
// journal file (made when missing); unset or empty, nothing is journalled.
// `pixadj run --journal FILE` sets it for the module it loads.
class JournalSettings {
public:
    static constexpr const char* VARIABLE = "PIXADJ_JOURNAL";

    // PIXADJ_PLANT_JOURNAL names the plant's PostgreSQL journal by a libpq
    // connection string, for pixadj plant-sync. To the module it is only the
    // switch that puts each run, beside its entry in the station's journal,
    // into that journal's outbox, which plant-sync empties in a process of
    // its own: the module itself never connects to the plant.
    static constexpr const char* PLANT_VARIABLE = "PIXADJ_PLANT_JOURNAL";

    // The journal's path, or empty when the journal is off.
    [[nodiscard]] static std::string path();

    // The plant's connection string, or empty when there is no plant journal.
    [[nodiscard]] static std::string plant();
};

} // namespace pixadj
