#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace pixadj {

// A run report as a person reads it: the body, the settings that matter, the
// steps with their times, each compensation's exposures, defects by kind,
// tables and release check, and the result.
class ReportSummary {
public:
    static std::string write(const nlohmann::json& report);
};

} // namespace pixadj
