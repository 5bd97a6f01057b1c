#include "journal/view/HistoryOutput.h"

#include <cstdio>
#include <limits>

#include "report/EscapedText.h"
#include "report/JsonText.h"
#include "report/RunReport.h"
#include "report/view/CsvField.h"

namespace pixadj {

namespace {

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

// A text of the table, escaped, at least width bytes wide.
std::string column(const std::string& text, std::size_t width)
{
    std::string shown = text.empty() ? "-" : EscapedText::printable(text);
    if (shown.size() < width)
        shown.append(width - shown.size(), ' ');
    return shown;
}

std::string tableLine(const JournalEntry& run)
{
    // Room for any double in full (DBL_MAX has 309 digits).
    char numbers[512];
    std::snprintf(numbers, sizeof numbers, " %4d %6d %6u %6u %9u %7u %9.1f  ", run.mode, run.result, run.found,
                  run.newCount, run.readBack, run.checked, run.durationMs / 1000.0);
    char start[64];
    std::snprintf(start, sizeof start, "%-24s %7u ", RunReport::isoTime(run.startedAtMs).c_str(), run.station);
    return start + column(run.serial, 10) + numbers + column(run.reportPath, 0) + "\n";
}

std::string csvLine(const JournalEntry& run)
{
    char duration[320]; // any double in full: DBL_MAX has 309 digits
    std::snprintf(duration, sizeof duration, "%.3f", run.durationMs);
    std::string line;
    for (const std::string& field :
         {CsvField::of(run.runId), RunReport::isoTime(run.startedAtMs), std::to_string(run.station),
          CsvField::of(run.maker), CsvField::of(run.model), CsvField::of(run.serial), std::to_string(run.mode),
          std::to_string(run.adjustKind), std::to_string(run.result), CsvField::of(run.message),
          std::to_string(run.found), std::to_string(run.newCount), std::to_string(run.readBack),
          std::to_string(run.checked), std::string(duration)})
        line += field + ",";
    return line + CsvField::of(run.reportPath) + "\n";
}

// A run's object as an element of the array: each of its lines indented by
// two spaces more.
std::string jsonElement(const JournalEntry& run)
{
    std::string element = "  ";
    for (const char c : JsonText::dump(HistoryOutput::runJson(run), 2)) {
        element += c;
        if (c == '\n')
            element += "  ";
    }
    return element;
}

} // namespace

HistoryOutput::HistoryOutput(Form form, Sink write) : form_(form), write_(std::move(write))
{
}

void HistoryOutput::begin()
{
    begun_ = true;
    if (form_ == Form::Table) {
        char line[160];
        std::snprintf(line, sizeof line, "%-24s %7s %-10s %4s %6s %6s %6s %9s %7s %9s  %s\n", "started (UTC)",
                      "station", "serial", "mode", "result", "found", "new", "read back", "checked", "seconds",
                      "report");
        write_(line);
    } else if (form_ == Form::Csv) {
        write_("runId,startedAt,station,maker,model,serial,mode,adjustKind,result,message,found,new,readBack,checked,"
               "durationMs,report\n");
    }
}

void HistoryOutput::add(const JournalEntry& run)
{
    if (!begun_)
        begin();
    switch (form_) {
    case Form::Table:
        write_(tableLine(run));
        break;
    case Form::Csv:
        write_(csvLine(run));
        break;
    case Form::Json:
        write_((anyRun_ ? ",\n" : "[\n") + jsonElement(run));
        break;
    }
    anyRun_ = true;
}

void HistoryOutput::finish()
{
    if (!begun_)
        begin();
    if (form_ == Form::Json)
        write_(anyRun_ ? "\n]\n" : "[]\n");
}

nlohmann::json HistoryOutput::runJson(const JournalEntry& run)
{
    nlohmann::json defects = nlohmann::json::array();
    for (const JournalDefect& d : run.defects)
        defects.push_back({{"compensation", d.compensation},
                           {"x", d.x},
                           {"y", d.y},
                           {"level", d.level},
                           {"reference", d.reference},
                           {"flags", d.flags},
                           {"fromCamera", d.fromCamera}});
    return {{"runId", run.runId},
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
            {"defects", std::move(defects)}};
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
