#include "journal/view/HistoryOutput.h"

#include <cstdio>
#include <limits>

#include "report/RunReport.h"

namespace pixadj {

namespace {

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string bucketName(const HistoryStats::Bucket& bucket)
{
    if (bucket.to == std::numeric_limits<uint32_t>::max())
        return std::to_string(bucket.from) + "-";
    return bucket.from == bucket.to ? std::to_string(bucket.from)
                                    : std::to_string(bucket.from) + "-" + std::to_string(bucket.to);
}

double percent(uint32_t part, uint32_t whole)
{
    return whole ? 100.0 * part / whole : 0.0;
}

} // namespace

std::string HistoryOutput::table(const std::vector<JournalEntry>& runs)
{
    std::string text;
    char line[512];
    std::snprintf(line, sizeof line, "%-24s %7s %-10s %4s %6s %6s %6s %9s %7s %9s  %s\n", "started (UTC)", "station",
                  "serial", "mode", "result", "found", "new", "read back", "checked", "seconds", "report");
    text += line;
    for (const JournalEntry& run : runs) {
        std::snprintf(line, sizeof line, "%-24s %7u %-10s %4d %6d %6u %6u %9u %7u %9.1f  %s\n",
                      RunReport::isoTime(run.startedAtMs).c_str(), run.station,
                      run.serial.empty() ? "-" : run.serial.c_str(), run.mode, run.result, run.found, run.newCount,
                      run.readBack, run.checked, run.durationMs / 1000.0,
                      run.reportPath.empty() ? "-" : run.reportPath.c_str());
        text += line;
    }
    return text;
}

std::string HistoryOutput::csv(const std::vector<JournalEntry>& runs)
{
    std::string text = "runId,startedAt,station,maker,model,serial,mode,adjustKind,result,message,found,new,"
                       "readBack,checked,durationMs,report\n";
    for (const JournalEntry& run : runs) {
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f", run.durationMs);
        for (const std::string& field :
             {run.runId, RunReport::isoTime(run.startedAtMs), std::to_string(run.station), csvField(run.maker),
              csvField(run.model), csvField(run.serial), std::to_string(run.mode), std::to_string(run.adjustKind),
              std::to_string(run.result), csvField(run.message), std::to_string(run.found),
              std::to_string(run.newCount), std::to_string(run.readBack), std::to_string(run.checked),
              std::string(duration)})
            text += field + ",";
        text += csvField(run.reportPath) + "\n";
    }
    return text;
}

nlohmann::json HistoryOutput::json(const std::vector<JournalEntry>& runs)
{
    nlohmann::json list = nlohmann::json::array();
    for (const JournalEntry& run : runs) {
        nlohmann::json defects = nlohmann::json::array();
        for (const JournalDefect& d : run.defects)
            defects.push_back({{"compensation", d.compensation},
                               {"x", d.x},
                               {"y", d.y},
                               {"level", d.level},
                               {"reference", d.reference},
                               {"flags", d.flags},
                               {"fromCamera", d.fromCamera}});
        list.push_back({{"runId", run.runId},
                        {"startedAt", RunReport::isoTime(run.startedAtMs)},
                        {"station", run.station},
                        {"maker", run.maker},
                        {"model", run.model},
                        {"serial", run.serial},
                        {"mode", run.mode},
                        {"adjustKind", run.adjustKind},
                        {"result", {{"code", run.result}, {"message", run.message}}},
                        {"found", run.found},
                        {"new", run.newCount},
                        {"readBack", run.readBack},
                        {"checked", run.checked},
                        {"durationMs", run.durationMs},
                        {"report", run.reportPath.empty() ? nlohmann::json(nullptr) : nlohmann::json(run.reportPath)},
                        {"defects", std::move(defects)}});
    }
    return list;
}

std::string HistoryOutput::statsText(const HistoryStats& stats)
{
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%u runs, %u failed (%.1f%%)\n\nper day (UTC):\n  %-10s %6s %8s %8s %9s\n",
                  stats.runs, stats.failures, percent(stats.failures, stats.runs), "day", "runs", "failed", "rate",
                  "defects");
    text += line;
    for (const HistoryStats::Day& day : stats.days) {
        std::snprintf(line, sizeof line, "  %-10s %6u %8u %7.1f%% %9llu\n", day.date.c_str(), day.runs, day.failures,
                      percent(day.failures, day.runs), static_cast<unsigned long long>(day.defects));
        text += line;
    }
    text += "\nby result code:\n";
    for (const auto& [code, runs] : stats.byResult) {
        std::snprintf(line, sizeof line, "  %6d %8u %7.1f%%\n", code, runs, percent(runs, stats.runs));
        text += line;
    }
    text += "\ndefects found per run:\n";
    for (const HistoryStats::Bucket& bucket : stats.defectCounts) {
        std::snprintf(line, sizeof line, "  %-10s %8u\n", bucketName(bucket).c_str(), bucket.runs);
        text += line;
    }
    return text;
}

nlohmann::json HistoryOutput::statsJson(const HistoryStats& stats)
{
    nlohmann::json days = nlohmann::json::array();
    for (const HistoryStats::Day& day : stats.days)
        days.push_back({{"date", day.date},
                        {"runs", day.runs},
                        {"failures", day.failures},
                        {"failureRate", day.runs ? static_cast<double>(day.failures) / day.runs : 0.0},
                        {"defects", day.defects}});
    nlohmann::json results = nlohmann::json::array();
    for (const auto& [code, runs] : stats.byResult)
        results.push_back({{"code", code}, {"runs", runs}, {"share", static_cast<double>(runs) / stats.runs}});
    nlohmann::json buckets = nlohmann::json::array();
    for (const HistoryStats::Bucket& bucket : stats.defectCounts)
        buckets.push_back({{"defects", bucketName(bucket)}, {"runs", bucket.runs}});
    return {{"runs", stats.runs},
            {"failures", stats.failures},
            {"days", std::move(days)},
            {"byResult", std::move(results)},
            {"defectCounts", std::move(buckets)}};
}

} // namespace pixadj
