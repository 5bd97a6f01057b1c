// pixadj history over a station journal of 1,000,000 runs, as an engineer
// runs it: the command in a process of its own, its standard output thrown
// away; each benchmark's time is the command's wall time and its counter
// maxRssMB the most memory the process held (its maximum resident set).
//   --json    the runs with their defects
//   --csv     the runs
//   (table)   the runs
//   --stats   the counts per day, result and defect count
// The command is the build's pixadj, or the one PIXADJ_HISTORY_COMMAND names
// (another build's, to compare).
//
// The journal is made once, directly with SQL in one transaction: 1,000,000
// runs of 20,000 bodies on five stations, one a minute from 2024-01-01 (694
// days), one in 13 failed, 0 to 119 defects found each, 3 defect rows each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "journal/sqlite/StationJournal.h"

extern char** environ;

namespace pixadj {
namespace {

constexpr int JOURNALLED_RUNS = 1'000'000;
constexpr int DEFECT_ROWS_PER_RUN = 3;

// A directory of its own in the temporary directory, removed at the end.
struct BenchDirectory {
    std::string path;

    BenchDirectory()
    {
        std::string name = (std::filesystem::temp_directory_path() / "history-bench-XXXXXX").string();
        if (mkdtemp(name.data()))
            path = name;
    }
    ~BenchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& millionRuns()
{
    static const BenchDirectory dir;
    static const std::string path = [] {
        const std::string file = dir.path + "/station.sqlite";
        StationJournal journal(file);
        journal.database().executeScript(
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(JOURNALLED_RUNS - 1) +
            ") INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, "
            "message, found, read_back, new_count, checked, duration_ms, report_path) SELECT "
            "printf('%032x', i), 1704067200000 + i * 60000, 1 + i % 5, 'OVXIM', 'T740 (simulated)', "
            "printf('SIM%05d', i % 20000), i % 2, i % 2, CASE WHEN i % 13 = 0 THEN 17002 ELSE 1 END, "
            "CASE WHEN i % 13 = 0 THEN 'Camera Memory Write Error' ELSE 'No Error' END, (i * 7) % 120, 0, "
            "(i * 7) % 120, 0, 2500.0 + i % 1000, printf('/var/lib/pixadj/reports/pixadj-%d-SIM%05d.json', i, "
            "i % 20000) FROM n; "
            "WITH RECURSIVE k(s) AS (SELECT 0 UNION ALL SELECT s + 1 FROM k WHERE s < " +
            std::to_string(DEFECT_ROWS_PER_RUN - 1) +
            ") INSERT INTO defects (run, seq, compensation, x, y, level, reference, flags, from_camera) SELECT "
            "id, s, 1, (id * 37 + s) % 3904, (id * 11 + s) % 2616, 300, 1200, 0, s = 0 FROM runs, k; COMMIT");
        return file;
    }();
    return path;
}

struct Outcome {
    bool exited = false;
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs the command with its output to /dev/null and waits for it.
Outcome runCommand(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) == child) {
            outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            outcome.maxRssKb = usage.ru_maxrss;
        }
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return outcome;
}

std::string command()
{
    const char* other = std::getenv("PIXADJ_HISTORY_COMMAND");
    return other && *other ? other : PIXADJ_COMMAND;
}

void BM_History(benchmark::State& state, const char* form)
{
    const std::string& journal = millionRuns();
    std::vector<std::string> arguments = {command(), "history", "--journal", journal};
    if (*form)
        arguments.emplace_back(form);
    long maxRssKb = 0;
    for (auto _ : state) {
        const Outcome outcome = runCommand(arguments);
        if (!outcome.exited) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(outcome.seconds);
        maxRssKb = std::max(maxRssKb, outcome.maxRssKb);
    }
    state.counters["maxRssMB"] = static_cast<double>(maxRssKb) / 1024.0;
    state.counters["runs"] = JOURNALLED_RUNS;
}
BENCHMARK_CAPTURE(BM_History, json, "--json")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_History, csv, "--csv")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_History, table, "")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_History, stats, "--stats")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace pixadj

BENCHMARK_MAIN();
