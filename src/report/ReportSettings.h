#pragma once

#include <string>

namespace pixadj {

// Whether a run leaves a report: PIXADJ_REPORT_DIR names the directory the
// reports go to (made when missing); unset or empty, no report is written.
// `pixadj run --report DIR` sets it for the module it loads.
class ReportSettings {
public:
    static constexpr const char* VARIABLE = "PIXADJ_REPORT_DIR";

    // The directory, or empty when reports are off.
    static std::string directory();
};

} // namespace pixadj
