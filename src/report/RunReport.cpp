#include "report/RunReport.h"

#include <cstdio>
#include <ctime>

#include "camera/RunRecord.h"
#include "report/EscapedText.h"
#include "report/JsonText.h"
#include "report/ReportPixels.h"

namespace pixadj {

namespace {

using nlohmann::json;

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

struct UtcTime {
    std::tm fields{};
    int milliseconds = 0;
};

UtcTime utcOf(int64_t millisecondsSinceEpoch)
{
    UtcTime time;
    auto seconds = static_cast<std::time_t>(millisecondsSinceEpoch / 1000);
    time.milliseconds = static_cast<int>(millisecondsSinceEpoch % 1000);
#if defined(_WIN32)
    gmtime_s(&time.fields, &seconds);
#else
    gmtime_r(&seconds, &time.fields);
#endif
    return time;
}

json settingsOf(const AdjustmentParams& p)
{
    return {
        {"machineNumber", p.machineNumber},
        {"stepMask", p.stepMask},
        {"optionMask", p.optionMask},
        {"adjustKind", p.adjustKind},
        {"blackThresholdPercent", p.blackThresholdPercent},
        {"blackCheckPercent", p.blackCheckPercent},
        {"detectMaxCount", p.detectMaxCount},
        {"grLevelMax", p.grLevelMax},
        {"grLevelMin", p.grLevelMin},
        {"blackExposureCount", p.blackExposureCount},
        {"blackCheckEnable", p.blackCheckEnable},
        {"blackShutter", p.blackShutter},
        {"whiteAdjustLevel", p.whiteAdjustLevel},
        {"whiteCheckLevel", p.whiteCheckLevel},
        {"darkLevelLimit", p.darkLevelLimit},
        {"whiteExposureCount", p.whiteExposureCount},
        {"whiteCheckEnable", p.whiteCheckEnable},
        {"whiteShutter", p.whiteShutter},
    };
}

json stepsOf(const std::vector<RecordedStep>& steps)
{
    json list = json::array();
    for (const RecordedStep& step : steps) {
        list.push_back({{"name", EscapedText::utf8(step.name)},
                        {"startedAt", RunReport::isoTime(step.startedAtMs)},
                        {"durationMs", step.durationMs},
                        {"result", step.result}});
    }
    return list;
}

json exposuresOf(const std::vector<RecordedExposure>& exposures)
{
    json list = json::array();
    for (std::size_t i = 0; i < exposures.size(); ++i) {
        const RecordedExposure& exposure = exposures[i];
        json entry = {{"index", i},
                      {"purpose", EscapedText::utf8(exposure.purpose)},
                      {"shutter", exposure.shutter},
                      {"result", exposure.result}};
        if (exposure.result == RESULT_OK) {
            const uint16_t* tenths = exposure.planeTenths;
            entry["grLevel"] = tenths[0] / 10;
            entry["planeAverages"] = {
                {"Gr", tenths[0] / 10.0}, {"Gb", tenths[1] / 10.0}, {"R", tenths[2] / 10.0}, {"B", tenths[3] / 10.0}};
        } else {
            entry["grLevel"] = nullptr;
            entry["planeAverages"] = nullptr;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

json pixelOf(const RecordedPixel& pixel, uint8_t kind)
{
    json entry = {
        {"x", pixel.x},
        {"y", pixel.y},
        {"level", pixel.level},
        {"reference", pixel.reference},
        {"channel", ReportPixels::channelOf(pixel.y)},
        {"field", ReportPixels::fieldOf(pixel.y)},
        {"flags", pixel.flags},
        {"kind", ReportPixels::kindOf(pixel, kind)},
        {"fromCamera", pixel.fromCamera},
    };
    entry["percent"] = pixel.reference != 0 ? json(ReportPixels::percentOf(pixel)) : json(nullptr);
    entry["exposure"] = pixel.exposure >= 0 ? json(pixel.exposure) : json(nullptr);
    return entry;
}

json pixelsOf(const std::vector<RecordedPixel>& pixels, uint8_t kind)
{
    json list = json::array();
    for (const RecordedPixel& pixel : pixels)
        list.push_back(pixelOf(pixel, kind));
    return list;
}

json areaOf(const RecordedCompensation::Area& area)
{
    if (!area.read)
        return nullptr;
    return {{"xStart", area.xStart},
            {"xEnd", area.xEnd},
            {"yStart", area.yStart},
            {"yEnd", area.yEnd},
            {"columnWidths", area.columnWidths},
            {"rowHeights", area.rowHeights}};
}

json tablesOf(const std::vector<RecordedCompensation::Table>& tables)
{
    json list = json::array();
    for (const RecordedCompensation::Table& table : tables) {
        const uint32_t* counts = table.sectionCounts;
        list.push_back({{"bytes", table.bytes.size()},
                        {"hex", hexOf(table.bytes)},
                        {"sectionCounts", {counts[0], counts[1], counts[2], counts[3]}},
                        {"result", table.result}});
    }
    return list;
}

json compensationOf(const RecordedCompensation& compensation)
{
    const RecordedCompensation::Check& check = compensation.check;
    return {
        {"kind", compensation.kind},
        {"result", compensation.result},
        {"area", areaOf(compensation.area)},
        {"stages", stepsOf(compensation.stages)},
        {"exposures", exposuresOf(compensation.exposures)},
        {"entriesReadBack", compensation.entriesReadBack},
        {"defectsValidated", compensation.defectsValidated},
        {"defects", pixelsOf(compensation.defects, compensation.kind)},
        {"tables", tablesOf(compensation.tables)},
        {"releaseCheck",
         {{"ran", check.ran},
          {"result", check.ran ? json(check.result) : json(nullptr)},
          {"count", check.count},
          {"failed", pixelsOf(check.failed, compensation.kind)}}},
        {"totals",
         {{"detectedCount", compensation.detectedCount},
          {"grLevel", compensation.grLevel},
          {"checkCount", compensation.checkCount},
          {"tableWritten", compensation.tableWritten}}},
    };
}

} // namespace

std::string RunReport::isoTime(int64_t millisecondsSinceEpoch)
{
    const UtcTime time = utcOf(millisecondsSinceEpoch);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", time.fields.tm_year + 1900,
                  time.fields.tm_mon + 1, time.fields.tm_mday, time.fields.tm_hour, time.fields.tm_min,
                  time.fields.tm_sec, time.milliseconds);
    return text;
}

std::string RunReport::fileStem(const RunRecord& record)
{
    const UtcTime time = utcOf(record.startedAtMs);
    char stem[96];
    std::snprintf(stem, sizeof stem, "pixadj-%04d%02d%02dT%02d%02d%02d.%03dZ", time.fields.tm_year + 1900,
                  time.fields.tm_mon + 1, time.fields.tm_mday, time.fields.tm_hour, time.fields.tm_min,
                  time.fields.tm_sec, time.milliseconds);
    std::string name = stem;
    // Only what every file system takes goes into the name.
    std::string serial;
    for (char c : record.device.serial) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        serial += plain ? c : '_';
    }
    if (!serial.empty())
        name += "-" + serial;
    return name;
}

json RunReport::toJson(const RunRecord& record)
{
    json compensations = json::array();
    for (const RecordedCompensation& compensation : record.compensations)
        compensations.push_back(compensationOf(compensation));
    const RecordedDevice& device = record.device;
    return {
        {"format", FORMAT},
        {"module", {{"version", PIXADJ_MODULE_VERSION}}},
        {"station", {{"machineNumber", record.params.machineNumber}}},
        {"startedAt", isoTime(record.startedAtMs)},
        {"mode", record.mode},
        {"language", record.englishTexts ? "en" : "ja"},
        {"adjustKind", record.adjustKind},
        {"stepMask", record.stepMask},
        {"settings", settingsOf(record.params)},
        {"driver", {{"library", EscapedText::utf8(device.driverLibrary)}, {"primaryLibrary", device.primaryLibrary}}},
        {"device", device.chosen ? json{{"maker", EscapedText::utf8(device.maker)},
                                        {"model", EscapedText::utf8(device.model)},
                                        {"serial", EscapedText::utf8(device.serial)}}
                                 : json(nullptr)},
        {"steps", stepsOf(record.steps)},
        {"compensations", std::move(compensations)},
        {"result", {{"code", record.result}, {"message", EscapedText::utf8(record.resultMessage)}}},
        {"processLine", EscapedText::utf8(record.processLine)},
        {"log", EscapedText::utf8(record.logText)},
    };
}

std::string RunReport::toText(const nlohmann::json& report)
{
    return JsonText::dump(report, 2) + "\n";
}

} // namespace pixadj
