#include "report/view/DefectExport.h"

#include <cstdio>

namespace pixadj {

namespace {

using nlohmann::json;

const json& lastDefects(const json& report)
{
    static const json none = json::array();
    if (!report.contains("compensations") || !report["compensations"].is_array() || report["compensations"].empty())
        return none;
    const json& last = report["compensations"].back();
    return last.contains("defects") && last["defects"].is_array() ? last["defects"] : none;
}

std::string numberOrEmpty(const json& value)
{
    if (value.is_null())
        return "";
    if (value.is_number_float()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", value.get<double>());
        return text;
    }
    return value.dump();
}

std::string csvLine(const json& defect)
{
    return std::to_string(defect.value("x", 0u)) + "," + std::to_string(defect.value("y", 0u)) + "," +
           std::to_string(defect.value("level", 0u)) + "," + std::to_string(defect.value("reference", 0u)) + "," +
           numberOrEmpty(defect.value("percent", json())) + "," + defect.value("channel", std::string()) + "," +
           std::to_string(defect.value("field", 0)) + "," + std::to_string(defect.value("flags", 0u)) + "," +
           defect.value("kind", std::string()) + "," + numberOrEmpty(defect.value("exposure", json())) + "," +
           (defect.value("fromCamera", false) ? "true" : "false") + "\n";
}

} // namespace

std::optional<DefectExport::Format> DefectExport::formatOf(const std::string& name)
{
    if (name == "dcraw")
        return Format::Dcraw;
    if (name == "rawtherapee")
        return Format::RawTherapee;
    if (name == "csv")
        return Format::Csv;
    return std::nullopt;
}

std::string DefectExport::write(const json& report, Format format)
{
    std::string text;
    if (format == Format::Csv)
        text = "x,y,level,reference,percent,channel,field,flags,kind,exposure,fromCamera\n";
    for (const json& defect : lastDefects(report)) {
        const std::string position =
            std::to_string(defect.value("x", 0u)) + " " + std::to_string(defect.value("y", 0u));
        switch (format) {
        case Format::Dcraw:
            text += position;
            text += " 0\n";
            break;
        case Format::RawTherapee:
            text += position;
            text += "\n";
            break;
        case Format::Csv:
            text += csvLine(defect);
            break;
        }
    }
    return text;
}

} // namespace pixadj
