#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pixadj {

// A run report read back from its file, for the tools that show or export it.
class ReportDocument {
public:
    // The document, or nullopt with the reason: a file that cannot be read, is
    // not JSON, or is no run report (its "format" is not RunReport::FORMAT).
    static std::optional<nlohmann::json> load(const std::string& path, std::string& error);
};

} // namespace pixadj
