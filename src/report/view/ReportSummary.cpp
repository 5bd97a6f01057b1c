#include "report/view/ReportSummary.h"

#include <cstdio>
#include <map>

#include "report/EscapedText.h"

namespace pixadj {

namespace {

using nlohmann::json;

// A member of an object; null when it is missing or the value is no object.
// The summary shows a report as it is: a value of another type than a run
// writes is shown as its JSON text, never refused.
const json& member(const json& object, const char* key)
{
    static const json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// A value as the summary prints it, its control characters and stray bytes
// escaped: a text that is shown cannot steer the terminal or begin a line.
std::string textOf(const json& value)
{
    if (value.is_string())
        return EscapedText::printable(value.get<std::string>());
    return value.is_null() ? "-" : EscapedText::printable(value.dump());
}

std::string field(const json& object, const char* key)
{
    return textOf(member(object, key));
}

// The members of an array, none for any other value.
const json& listOf(const json& value)
{
    static const json none = json::array();
    return value.is_array() ? value : none;
}

// The line whole, however long its texts.
template <typename... Values>
std::string format(const char* pattern, Values... values)
{
    const int length = std::snprintf(nullptr, 0, pattern, values...);
    if (length <= 0)
        return {};
    std::string line(static_cast<std::size_t>(length), '\0');
    std::snprintf(line.data(), line.size() + 1, pattern, values...);
    return line;
}

std::string durationOf(const json& value)
{
    return value.is_number() ? format("%10.1f ms", value.get<double>()) : textOf(value) + " ms";
}

std::string stepsOf(const json& steps, const char* indent)
{
    std::string text;
    for (const json& step : listOf(steps))
        text +=
            format("%s%-20s %s  %s  result %s\n", indent, field(step, "name").c_str(), field(step, "startedAt").c_str(),
                   durationOf(member(step, "durationMs")).c_str(), field(step, "result").c_str());
    return text;
}

std::string compensationOf(const json& c)
{
    std::string text = format("\nCompensation %s: result %s\n", field(c, "kind").c_str(), field(c, "result").c_str());
    text += stepsOf(member(c, "stages"), "  ");
    for (const json& e : listOf(member(c, "exposures"))) {
        const json& averages = member(e, "planeAverages");
        text += format("  exposure %s (%s): shutter %s, result %s, Gr level %s, planes Gr %s Gb %s R %s B %s\n",
                       field(e, "index").c_str(), field(e, "purpose").c_str(), field(e, "shutter").c_str(),
                       field(e, "result").c_str(), field(e, "grLevel").c_str(), field(averages, "Gr").c_str(),
                       field(averages, "Gb").c_str(), field(averages, "R").c_str(), field(averages, "B").c_str());
    }
    const json& defects = listOf(member(c, "defects"));
    std::map<std::string, int> kinds;
    for (const json& d : defects) {
        const json& kind = member(d, "kind");
        ++kinds[kind.is_null() ? "?" : textOf(kind)];
    }
    text += format("  defects: %zu (%s)", defects.size(),
                   member(c, "defectsValidated") == true ? "validated, as written" : "as found");
    for (const auto& [kind, count] : kinds)
        text += format(" %s %d", kind.c_str(), count);
    text += format(", read back from the camera %s\n", field(c, "entriesReadBack").c_str());
    for (const json& d : defects)
        text += format("    (%s,%s) level %s reference %s %s field %s flags %s %s exposure %s\n", field(d, "x").c_str(),
                       field(d, "y").c_str(), field(d, "level").c_str(), field(d, "reference").c_str(),
                       field(d, "channel").c_str(), field(d, "field").c_str(), field(d, "flags").c_str(),
                       field(d, "kind").c_str(), field(d, "exposure").c_str());
    for (const json& t : listOf(member(c, "tables")))
        text += format("  table written: %s bytes, sections %s, result %s\n", field(t, "bytes").c_str(),
                       field(t, "sectionCounts").c_str(), field(t, "result").c_str());
    const json& check = member(c, "releaseCheck");
    if (member(check, "ran") == true)
        text += format("  release check: result %s, %s failing pixel(s)\n", field(check, "result").c_str(),
                       field(check, "count").c_str());
    else
        text += "  release check: not run\n";
    return text;
}

} // namespace

std::string ReportSummary::write(const json& report)
{
    const json& device = member(report, "device");
    std::string text = format("Run report %s, module %s, station %s\n", field(report, "startedAt").c_str(),
                              field(member(report, "module"), "version").c_str(),
                              field(member(report, "station"), "machineNumber").c_str());
    text += format("Body: maker %s, model %s, serial %s\n", field(device, "maker").c_str(),
                   field(device, "model").c_str(), field(device, "serial").c_str());
    text += format("Driver: %s\n", field(member(report, "driver"), "library").c_str());
    text += format("Mode %s, language %s, adjustKind %s, stepMask %s\n", field(report, "mode").c_str(),
                   field(report, "language").c_str(), field(report, "adjustKind").c_str(),
                   field(report, "stepMask").c_str());
    text += "\nSteps:\n" + stepsOf(member(report, "steps"), "  ");
    for (const json& c : listOf(member(report, "compensations")))
        text += compensationOf(c);
    const json& result = member(report, "result");
    text += format("\nResult: %s %s\n", field(result, "code").c_str(), field(result, "message").c_str());
    text += format("Process line: %s\n", field(report, "processLine").c_str());
    return text;
}

} // namespace pixadj
