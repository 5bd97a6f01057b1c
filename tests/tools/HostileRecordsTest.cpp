// The report, map, export and run commands on hostile records: a tampered
// report file, a camera's or a path's hostile text, a link planted where a
// command writes, a file-size limit. Each row is answered with its exit
// status and one line, never a signal, a followed link, a live formula or a
// raw control character. The command runs as its own process, as a station
// runs it, so that a signal shows as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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
};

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
    {"export --out with a link in the place of its partial file",
     [](const test::WorkDir& d) {
         d.write("r.json", report());
         plantVictim(d);
         fs::create_symlink("victim.txt", d.file("e.csv.partial"));
     },
     "$PIXADJ export r.json --format csv --out e.csv", 1,
     "pixadj export: e.csv: cannot be written (cannot create e.csv.partial: File exists)\n", "", victimUntouched},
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
         return !victimUntouched(d).empty() ? victimUntouched(d)
                : reports != 1              ? "reports written: " + std::to_string(reports)
                                            : std::string();
     }},
    {"run under a file-size limit that the report and the journal reach",
     [](const test::WorkDir& d) { d.copyExample("STD.DAT"); },
     "unset PIXADJ_SIM_STATE; ulimit -f 4; $PIXADJ run --ui console --driver sim --mode 0 --report reports "
     "--journal j.sqlite",
     0,
     "~pixadj: run report not written: cannot write reports/pixadj-|-SIM00001.json.partial: File too large\n"
     "pixadj: run not journalled: j.sqlite: ",
     "~Result: 1 No Error\n"},
    {"report of a run whose driver path is not UTF-8",
     [](const test::WorkDir& d) {
         d.copyExample("STD.DAT");
         // A directory of its own: the command names the driver's directory by its real path.
         fs::create_directory(d.file("sim\xe9"));
         for (const char* library : {"libOvxPTP.so", "libOvxPTPDi.so"})
             fs::copy_file(std::string(PIXADJ_BUILD_DIR "/drivers/sim/") + library, d.file("sim\xe9/") + library);
     },
     "$PIXADJ run --ui console --driver $'sim\\xe9' --mode 0 --report reports >/dev/null && "
     "$PIXADJ report reports/*.json",
     0, "", "~/sim\\xE9/libOvxPTPDi.so\n"},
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
}

INSTANTIATE_TEST_SUITE_P(Probe, HostileRecord, ::testing::ValuesIn(CASES), test::CaseName());

} // namespace
} // namespace pixadj
