#pragma once

#include <string>
#include <vector>

namespace pixadj::test {

// Validates report files against share/pixadj/schemas/run-report.schema.json
// with Python's jsonschema (Debian's python3-jsonschema). Empty when they
// validate, else what the validator said; nullopt-like "unavailable" is told
// by available().
class ReportSchema {
public:
    static bool available();
    static std::string errors(const std::vector<std::string>& reports);
};

} // namespace pixadj::test
