#include "report/view/ReportDocument.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/RunReport.h"

namespace pixadj {

std::optional<nlohmann::json> ReportDocument::load(const std::string& path, std::string& error)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json report = nlohmann::json::parse(text.str(), nullptr, false);
    if (report.is_discarded()) {
        error = "is not JSON";
        return std::nullopt;
    }
    if (!report.is_object() || report.value("format", std::string()) != RunReport::FORMAT) {
        error = std::string("is no run report (its \"format\" is not \"") + RunReport::FORMAT + "\")";
        return std::nullopt;
    }
    return report;
}

} // namespace pixadj
