#pragma once

#include <string>

namespace pixadj {

// Whether runs are journalled: PIXADJ_JOURNAL names the station's SQLite
// journal file (made when missing); unset or empty, nothing is journalled.
// `pixadj run --journal FILE` sets it for the module it loads.
class JournalSettings {
public:
    static constexpr const char* VARIABLE = "PIXADJ_JOURNAL";

    // The journal's path, or empty when the journal is off.
    static std::string path();
};

} // namespace pixadj
