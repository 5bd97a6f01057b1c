// The report, map, export, history and run commands on hostile records: a
// tampered report file or journal, a camera's or a path's hostile text, a
// link planted where a command writes, a file-size limit or a full standard
// output, a history longer than its plot. Each row is answered with its exit
// status and one line, never a signal, a followed link, a live formula, a
// raw control character or JSON that is not. The command runs as its own
// process, as a station runs it, so that a signal shows as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "journal/JournalEntry.h"
#include "journal/sqlite/StationJournal.h"
#include "support/CaseName.h"
#include "support/ShellLine.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of the one .json file in a directory ("" for none).
std::string onlyReportIn(const std::string& directory)
{
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() == ".json")
            return entry.path().filename().string();
    }
    return "";
}

// A run report with one defect of the kind given and the body's texts.
std::string report(const std::string& defect = R"({"x": 1000, "y": 500, "level": 800, "reference": 2000,
      "percent": 40.0, "channel": "CH0", "field": 1, "flags": 0, "kind": "dark", "exposure": 0,
      "fromCamera": false})",
                   const std::string& serial = R"("SIM00001")")
{
    return R"({"format": "pixadj-run-report/1", "startedAt": "2024-01-31T08:15:00.123Z",
  "device": {"maker": "OVXIM", "model": "T740", "serial": )" +
           serial + R"(},
  "compensations": [{"kind": 1, "result": 1, "defects": [)" +
           defect + R"(], "releaseCheck": {"ran": false}}],
  "result": {"code": 1, "message": "No Error"}, "processLine": "done", "log": ""})";
}

// A run report of so many defects that its CSV export is longer than 1 KiB,
// the file-size limit of `ulimit -f 1`: what the command says on standard
// error still fits under it.
std::string longReport()
{
    std::string defects;
    for (int x = 0; x < 40; ++x) {
        defects += (x == 0 ? "" : ",") + std::string(R"({"x": )") + std::to_string(1000 + x) +
                   R"(, "y": 500, "level": 800, "reference": 2000, "percent": 40.0, "channel": "CH0", "field": 1,
      "flags": 0, "kind": "dark", "exposure": 0, "fromCamera": false})";
    }
    return report(defects);
}

std::string deep(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

struct HostileCase {
    const char* name;
    // Plants the hostile file(s) in the working directory.
    std::function<void(const test::WorkDir&)> plant;
    const char* line; // bash, $PIXADJ the command
    int exitStatus;
    // All of standard error and output, or with a leading '~' parts of them,
    // in this order, each part after a '|'.
    const char* err;
    const char* out;
    // What the directory must hold afterwards: "" when it does, else what is wrong.
    std::function<std::string(const test::WorkDir&)> after = [](const test::WorkDir&) { return std::string(); };
    // Whether standard output must be JSON that a strict parser takes.
    bool json = false;
};

// A station journal holding the runs, as a tampered journal may.
void plantJournal(const test::WorkDir& dir, const std::vector<JournalEntry>& runs)
{
    StationJournal journal(dir.file("j.sqlite"));
    for (const JournalEntry& run : runs)
        ASSERT_TRUE(journal.append(run));
}

JournalEntry journalled(const std::string& serial, const std::string& message, const std::string& report)
{
    JournalEntry run;
    run.runId = "0123456789abcdef0123456789abcdef";
    run.startedAtMs = 1'706'688'900'123;
    run.station = 1;
    run.maker = "OVXIM";
    run.model = "T740";
    run.serial = serial;
    run.result = 1;
    run.message = message;
    run.reportPath = report;
    return run;
}

// A station journal of one run a day for so many days, from 2024-01-01, all
// failed in the last failedDays.
void plantDays(const test::WorkDir& dir, int days, int failedDays)
{
    StationJournal journal(dir.file("j.sqlite"));
    journal.database().execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(days - 1) +
        ") INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, "
        "message, found, read_back, new_count, checked, duration_ms, report_path) SELECT printf('run-%d', i), "
        "1704067200000 + i * 86400000, 1, 'OVXIM', 'T740', 'SIM00001', 0, 0, CASE WHEN i >= " +
        std::to_string(days - failedDays) + " THEN 135 ELSE 1 END, 'x', 10, 0, 10, 0, 100.0, '' FROM n");
}

// A copy of the simulated driver in a directory whose name is not UTF-8.
void plantDriverFolder(const test::WorkDir& dir)
{
    dir.copyExample("STD.DAT");
    fs::create_directory(dir.file("sim\xe9"));
    for (const char* library : {"libOvxPTP.so", "libOvxPTPDi.so"})
        fs::copy_file(std::string(PIXADJ_BUILD_DIR "/drivers/sim/") + library, dir.file("sim\xe9/") + library);
}

void plantVictim(const test::WorkDir& dir)
{
    dir.write("victim.txt", "victim");
}

std::string victimUntouched(const test::WorkDir& dir)
{
    return contentOf(dir.file("victim.txt")) == "victim" ? "" : "the linked file was written";
}

const HostileCase CASES[] = {
    {"report of a format that is a number", [](const test::WorkDir& d) { d.write("r.json", R"({"format":5})"); },
     "$PIXADJ report r.json", 1,
     "pixadj report: r.json: is no run report (its \"format\" is not \"pixadj-run-report/1\")\n", ""},
    {"map of a format that is a number", [](const test::WorkDir& d) { d.write("r.json", R"({"format":5})"); },
     "$PIXADJ map r.json --out m.png", 1, "~pixadj map: r.json: is no run report", ""},
    {"export of a format that is a number", [](const test::WorkDir& d) { d.write("r.json", R"({"format":5})"); },
     "$PIXADJ export r.json --format csv", 1, "~pixadj export: r.json: is no run report", ""},
    {"report of a serial 100000 brackets deep",
     [](const test::WorkDir& d) { d.write("r.json", report(R"({"x": 1})", deep(100000))); }, "$PIXADJ report r.json", 1,
     "~pixadj report: r.json: is nested deeper than 32 levels", ""},
    {"map of a serial 100000 brackets deep",
     [](const test::WorkDir& d) { d.write("r.json", report(R"({"x": 1})", deep(100000))); },
     "$PIXADJ map r.json --out m.png", 1, "~pixadj map: r.json: is nested deeper than 32 levels", ""},
    {"export of a percent 100000 brackets deep",
     [](const test::WorkDir& d) { d.write("r.json", report(R"({"x": 1, "percent": )" + deep(100000) + "}")); },
     "$PIXADJ export r.json --format csv", 1, "~pixadj export: r.json: is nested deeper than 32 levels", ""},
    {"report of 200 MB",
     [](const test::WorkDir& d) {
         d.write("r.json", report());
         fs::resize_file(d.file("r.json"), 200'000'000);
     },
     "$PIXADJ report r.json", 1, "pixadj report: r.json: is larger than 134217728 bytes, more than any run report\n",
     ""},
    {"export of a defect kind that is a formula breaking its row",
     [](const test::WorkDir& d) {
         d.write("r.json", report(R"({"x": 1000, "y": 500, "level": 800, "reference": 2000, "percent": -12.5,
             "channel": "CH0", "field": 1, "flags": 0, "kind": "=HYPERLINK(\"http://x\"),x\ny"})"));
     },
     "$PIXADJ export r.json --format csv", 0, "",
     "x,y,level,reference,percent,channel,field,flags,kind,exposure,fromCamera\n"
     "1000,500,800,2000,-12.5,CH0,1,0,\"'=HYPERLINK(\"\"http://x\"\"),x\\x0Ay\",,false\n"},
    {"export of a position beyond 32 bits",
     [](const test::WorkDir& d) { d.write("r.json", report(R"({"x": 1e300, "y": 2})")); },
     "$PIXADJ export r.json --format dcraw", 1,
     "pixadj export: r.json: the report.compensations[0].defects[0].x is 1e+300, not a whole number from 0 to "
     "4294967295\n",
     ""},
    {"map of a position that is text", [](const test::WorkDir& d) { d.write("r.json", report(R"({"x": "1000"})")); },
     "$PIXADJ map r.json --out m.png", 1,
     "pixadj map: r.json: the report.compensations[0].defects[0].x is a string, not a whole number from 0 to "
     "4294967295\n",
     ""},
    {"report of a body whose texts steer the terminal",
     [](const test::WorkDir& d) { d.write("r.json", report(R"({"x": 1})", R"("\u001b[2J\u009b31m\nResult: 1")")); },
     "$PIXADJ report r.json", 0, "", "~Body: maker OVXIM, model T740, serial \\x1B[2J\\xC2\\x9B31m\\x0AResult: 1\n"},
    {"map --out a link to another file",
     [](const test::WorkDir& d) {
         d.write("r.json", report());
         plantVictim(d);
         fs::create_symlink("victim.txt", d.file("m.png"));
     },
     "$PIXADJ map r.json --out m.png", 0, "", "",
     [](const test::WorkDir& d) {
         return !victimUntouched(d).empty()       ? victimUntouched(d)
                : fs::is_symlink(d.file("m.png")) ? "m.png is still the link"
                                                  : std::string();
     }},
    {"export --out with a link where a partial file once was named",
     [](const test::WorkDir& d) {
         d.write("r.json", report());
         plantVictim(d);
         fs::create_symlink("victim.txt", d.file("e.csv.partial"));
     },
     "$PIXADJ export r.json --format csv --out e.csv", 0, "", "",
     [](const test::WorkDir& d) {
         return !victimUntouched(d).empty()                              ? victimUntouched(d)
                : !fs::is_symlink(d.file("e.csv.partial"))               ? "the link is gone"
                : contentOf(d.file("e.csv")).rfind("x,y,level,", 0) != 0 ? "e.csv not written"
                                                                         : std::string();
     }},
    {"run --report with links in the place of the partial files of the next 30 seconds",
     [](const test::WorkDir& d) {
         d.copyExample("STD.DAT");
         plantVictim(d);
         fs::create_directory(d.file("reports"));
         const auto now =
             std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count();
         for (int64_t ms = now; ms < now + 30000; ++ms) {
             const std::time_t seconds = ms / 1000;
             std::tm utc{};
             gmtime_r(&seconds, &utc);
             char name[96];
             std::snprintf(name, sizeof name, "reports/pixadj-%04d%02d%02dT%02d%02d%02d.%03dZ-SIM00001.json.partial",
                           utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                           static_cast<int>(ms % 1000));
             fs::create_symlink("../victim.txt", d.file(name));
         }
     },
     "$PIXADJ run --ui console --driver sim --mode 0 --report reports", 0, "~", "~Result: 1 No Error\n",
     [](const test::WorkDir& d) {
         std::size_t reports = 0;
         for (const auto& entry : fs::directory_iterator(d.file("reports")))
             reports += entry.path().extension() == ".json" && fs::is_regular_file(fs::symlink_status(entry)) ? 1 : 0;
         // Its own name, not the next one: no partial file of another's takes it.
         const bool ownName = onlyReportIn(d.file("reports")).ends_with("Z-SIM00001.json");
         return !victimUntouched(d).empty() ? victimUntouched(d)
                : reports != 1              ? "reports written: " + std::to_string(reports)
                : !ownName                  ? "the report did not get its own name"
                                            : std::string();
     }},
    {"run under a file-size limit that the report and the journal reach",
     [](const test::WorkDir& d) { d.copyExample("STD.DAT"); },
     "unset PIXADJ_SIM_STATE; ulimit -f 4; $PIXADJ run --ui console --driver sim --mode 0 --report reports "
     "--journal j.sqlite",
     0,
     "~pixadj: run report not written: cannot write reports/pixadj-|-SIM00001.json.partial-|: File too large\n"
     "pixadj: run not journalled: j.sqlite: ",
     "~Result: 1 No Error\n"},
    {"export --out under a file-size limit it reaches", [](const test::WorkDir& d) { d.write("r.json", longReport()); },
     "ulimit -f 1; $PIXADJ export r.json --format csv --out e.csv", 1,
     "~pixadj export: e.csv: cannot be written (cannot write e.csv.partial-|: File too large)\n", "",
     [](const test::WorkDir& d) {
         for (const auto& entry : fs::directory_iterator(d.path())) {
             if (entry.path().filename().string().rfind("e.csv", 0) == 0)
                 return "left behind: " + entry.path().filename().string();
         }
         return std::string();
     }},
    {"export to a standard output beyond the file-size limit",
     [](const test::WorkDir& d) { d.write("r.json", longReport()); },
     "ulimit -f 1; $PIXADJ export r.json --format csv >e.csv", 1, "pixadj export: standard output: cannot be written\n",
     ""},
    {"report to a full standard output", [](const test::WorkDir& d) { d.write("r.json", report()); },
     "$PIXADJ report r.json >/dev/full", 1, "pixadj report: standard output: cannot be written\n", ""},
    {"report of a run whose driver path is not UTF-8", plantDriverFolder,
     // A directory of its own: the command names the driver's directory by its real path.
     "$PIXADJ run --ui console --driver $'sim\\xe9' --mode 0 --report reports >/dev/null && "
     "$PIXADJ report reports/*.json",
     0, "", "~/sim\\xE9/libOvxPTPDi.so\n"},
    {"run --json of a driver path that is not UTF-8", plantDriverFolder,
     "$PIXADJ run --ui console --driver $'sim\\xe9' --mode 0 --json 2>/dev/null", 0, "",
     "~\"directory\":\"|/sim\\\\xE9\"", [](const test::WorkDir&) { return std::string(); }, true},
    {"history --csv of a camera whose model is a formula",
     [](const test::WorkDir& d) {
         d.copyExample("STD.DAT");
         d.write("s.toml", "[camera]\nmodel = \"=cmd|' /C calc'!A0\"\n");
     },
     "PIXADJ_SIM_SCENARIO=s.toml $PIXADJ run --ui console --driver sim --mode 0 --journal j.sqlite >/dev/null 2>&1; "
     "$PIXADJ history --journal j.sqlite --csv | tail -n 1",
     0, "", "~,OVXIM,\"'=cmd|' /C calc'!A0\",SIM00001,"},
    {"history --json after a run whose report directory is not UTF-8",
     [](const test::WorkDir& d) { d.copyExample("STD.DAT"); },
     "$PIXADJ run --ui console --driver sim --mode 0 --report $'rap\\xe9' --journal j.sqlite >/dev/null 2>&1; "
     "$PIXADJ history --journal j.sqlite --json",
     0, "", "~\"report\": \"rap\\\\xE9/pixadj-", [](const test::WorkDir&) { return std::string(); }, true},
    {"history of a journal whose serial and report path steer the terminal",
     [](const test::WorkDir& d) { plantJournal(d, {journalled("\x1b[2J\xc2\x9b", "No Error", "/r\x1b]0;x\x07")}); },
     "$PIXADJ history --journal j.sqlite | tail -n 1", 0, "", "~ \\x1B[2J\\xC2\\x9B |  /r\\x1B]0;x\\x07\n"},
    {"history --csv of a journal whose texts hold control characters and stray bytes",
     [](const test::WorkDir& d) { plantJournal(d, {journalled("S\x1b[1m", "line\nResult: 1", "/r\xe9")}); },
     "$PIXADJ history --journal j.sqlite --csv | tail -n +2", 0, "", "~,S\\x1B[1m,|,line\\x0AResult: 1,|,/r\\xE9\n"},
    {"history --json of a journal whose texts are not UTF-8",
     [](const test::WorkDir& d) { plantJournal(d, {journalled("S\xff", "\xc0\xaf", "/r\xe9")}); },
     "$PIXADJ history --journal j.sqlite --json", 0, "",
     "~\"report\": \"/r\\\\xE9\"|\"message\": \"\\\\xC0\\\\xAF\"|\"serial\": \"S\\\\xFF\"",
     [](const test::WorkDir&) { return std::string(); }, true},
    {"history --plot over 1200 days, the last 100 all failed", [](const test::WorkDir& d) { plantDays(d, 1200, 100); },
     "$PIXADJ history --journal j.sqlite --plot trend.png", 0,
     "pixadj history: trend.png: 1200 days with runs are more than the 870 bars of a panel: each bar is a week "
     "(Monday to Sunday, UTC)\n",
     "",
     [](const test::WorkDir& d) {
         return contentOf(d.file("trend.png")).rfind("\x89PNG", 0) == 0 ? std::string() : "no trend.png";
     }},
};

class HostileRecord : public ::testing::TestWithParam<HostileCase> {};

bool matches(const std::string& printed, const char* expected)
{
    if (*expected != '~')
        return printed == expected;
    std::size_t at = 0;
    const std::string parts = expected + 1;
    for (std::size_t begin = 0; begin <= parts.size();) {
        const std::size_t end = std::min(parts.find('|', begin), parts.size());
        at = printed.find(parts.substr(begin, end - begin), at);
        if (at == std::string::npos)
            return false;
        begin = end + 1;
    }
    return true;
}

TEST_P(HostileRecord, IsAnsweredSoundly)
{
    const HostileCase& c = GetParam();
    test::WorkDir dir;
    c.plant(dir);
    const test::ShellOutcome outcome = test::runShellLine(dir.path(), c.line);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
    EXPECT_TRUE(matches(outcome.err, c.err)) << "standard error:\n" << outcome.err;
    EXPECT_TRUE(matches(outcome.out, c.out)) << "standard output:\n" << outcome.out;
    // No raw escape reaches the terminal.
    EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(c.after(dir), "");
    if (c.json) {
        EXPECT_TRUE(nlohmann::json::accept(outcome.out)) << outcome.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Probe, HostileRecord, ::testing::ValuesIn(CASES), test::CaseName());

} // namespace
} // namespace pixadj
