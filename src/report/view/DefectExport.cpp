#include "report/view/DefectExport.h"

#include <cstdio>
#include <vector>

#include "report/ReportValues.h"
#include "report/view/CsvField.h"

namespace pixadj {

namespace {

using nlohmann::json;

std::vector<ReportValues> lastDefects(const json& report)
{
    const std::vector<ReportValues> compensations = ReportValues(report, "the report").objects("compensations");
    if (compensations.empty())
        return {};
    return compensations.back().objects("defects");
}

std::string tenthsOrEmpty(const std::optional<double>& value)
{
    if (!value)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

std::string countOrEmpty(const std::optional<uint32_t>& value)
{
    return value ? std::to_string(*value) : "";
}

std::string csvLine(const ReportValues& defect)
{
    return std::to_string(defect.count("x")) + "," + std::to_string(defect.count("y")) + "," +
           std::to_string(defect.count("level")) + "," + std::to_string(defect.count("reference")) + "," +
           tenthsOrEmpty(defect.number("percent")) + "," + CsvField::of(defect.text("channel")) + "," +
           std::to_string(defect.integer("field")) + "," + std::to_string(defect.count("flags")) + "," +
           CsvField::of(defect.text("kind")) + "," + countOrEmpty(defect.optionalCount("exposure")) + "," +
           (defect.flag("fromCamera") ? "true" : "false") + "\n";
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
    for (const ReportValues& defect : lastDefects(report)) {
        const std::string position = std::to_string(defect.count("x")) + " " + std::to_string(defect.count("y"));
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
