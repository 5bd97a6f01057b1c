#include "report/view/ReportSummary.h"

#include <cstdio>
#include <map>

namespace pixadj {

namespace {

using nlohmann::json;

std::string textOf(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return value.is_null() ? "-" : value.dump();
}

std::string field(const json& object, const char* key)
{
    return object.is_object() && object.contains(key) ? textOf(object[key]) : "-";
}

template <typename... Values>
std::string format(const char* pattern, Values... values)
{
    char line[512];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

std::string stepsOf(const json& steps, const char* indent)
{
    std::string text;
    for (const json& step : steps.is_array() ? steps : json::array())
        text += format("%s%-20s %s  %10.1f ms  result %s\n", indent, field(step, "name").c_str(),
                       field(step, "startedAt").c_str(), step.value("durationMs", 0.0), field(step, "result").c_str());
    return text;
}

std::string compensationOf(const json& c)
{
    std::string text = format("\nCompensation %s: result %s\n", field(c, "kind").c_str(), field(c, "result").c_str());
    text += stepsOf(c.value("stages", json::array()), "  ");
    for (const json& e : c.value("exposures", json::array())) {
        const json averages = e.value("planeAverages", json());
        text += format("  exposure %s (%s): shutter %s, result %s, Gr level %s, planes Gr %s Gb %s R %s B %s\n",
                       field(e, "index").c_str(), field(e, "purpose").c_str(), field(e, "shutter").c_str(),
                       field(e, "result").c_str(), field(e, "grLevel").c_str(), field(averages, "Gr").c_str(),
                       field(averages, "Gb").c_str(), field(averages, "R").c_str(), field(averages, "B").c_str());
    }
    const json defects = c.value("defects", json::array());
    std::map<std::string, int> kinds;
    for (const json& d : defects)
        ++kinds[d.value("kind", std::string("?"))];
    text += format("  defects: %zu (%s)", defects.size(),
                   c.value("defectsValidated", false) ? "validated, as written" : "as found");
    for (const auto& [kind, count] : kinds)
        text += format(" %s %d", kind.c_str(), count);
    text += format(", read back from the camera %s\n", field(c, "entriesReadBack").c_str());
    for (const json& d : defects)
        text += format("    (%s,%s) level %s reference %s %s field %s flags %s %s exposure %s\n", field(d, "x").c_str(),
                       field(d, "y").c_str(), field(d, "level").c_str(), field(d, "reference").c_str(),
                       field(d, "channel").c_str(), field(d, "field").c_str(), field(d, "flags").c_str(),
                       field(d, "kind").c_str(), field(d, "exposure").c_str());
    for (const json& t : c.value("tables", json::array())) {
        const json counts = t.value("sectionCounts", json::array());
        text += format("  table written: %s bytes, sections %s, result %s\n", field(t, "bytes").c_str(),
                       counts.dump().c_str(), field(t, "result").c_str());
    }
    const json check = c.value("releaseCheck", json::object());
    if (check.value("ran", false))
        text += format("  release check: result %s, %s failing pixel(s)\n", field(check, "result").c_str(),
                       field(check, "count").c_str());
    else
        text += "  release check: not run\n";
    return text;
}

} // namespace

std::string ReportSummary::write(const json& report)
{
    const json device = report.value("device", json());
    const json driver = report.value("driver", json());
    const json result = report.value("result", json());
    std::string text = format("Run report %s, module %s, station %s\n", field(report, "startedAt").c_str(),
                              field(report.value("module", json()), "version").c_str(),
                              field(report.value("station", json()), "machineNumber").c_str());
    text += format("Body: maker %s, model %s, serial %s\n", field(device, "maker").c_str(),
                   field(device, "model").c_str(), field(device, "serial").c_str());
    text += format("Driver: %s\n", field(driver, "library").c_str());
    text += format("Mode %s, language %s, adjustKind %s, stepMask %s\n", field(report, "mode").c_str(),
                   field(report, "language").c_str(), field(report, "adjustKind").c_str(),
                   field(report, "stepMask").c_str());
    text += "\nSteps:\n" + stepsOf(report.value("steps", json::array()), "  ");
    for (const json& c : report.value("compensations", json::array()))
        text += compensationOf(c);
    text += format("\nResult: %s %s\n", field(result, "code").c_str(), field(result, "message").c_str());
    text += format("Process line: %s\n", field(report, "processLine").c_str());
    return text;
}

} // namespace pixadj
