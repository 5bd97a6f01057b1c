// The station journal's costs: appending one run (its own transaction, WAL,
// synchronous FULL) by the size of its defect list, and pixadj history's
// reading and counting over a journal of 100,000 runs.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include "camera/RecordedStep.h"
#include "journal/postgres/PlantJournal.h"
#include "journal/sqlite/StationJournal.h"
#include "journal/view/HistoryOutput.h"
#include "journal/view/HistoryStats.h"
#include "journal/view/StationHistory.h"
#include "platform/Environment.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

constexpr int JOURNALLED_RUNS = 100000;

JournalEntry runWithDefects(int64_t n, uint32_t defects)
{
    JournalEntry e;
    e.runId = "bench-" + std::to_string(n);
    e.startedAtMs = 1'704'067'200'000 + n * 60'000;
    e.station = 1;
    e.maker = "OVXIM";
    e.model = "T740 (simulated)";
    e.serial = "SIM00001";
    e.result = 1;
    e.message = "No Error";
    for (uint32_t i = 0; i < defects; ++i)
        e.defects.push_back({1, 100 + i, 200 + i, 300, 1200, 0, false});
    e.found = e.newCount = defects;
    e.reportPath = "/var/lib/pixadj/reports/pixadj-20240101T000000.000Z-SIM00001.json";
    return e;
}

void BM_AppendRun(benchmark::State& state)
{
    test::TemporaryDirectory dir("journal-bench");
    StationJournal journal(dir.file("station.sqlite"));
    const auto defects = static_cast<uint32_t>(state.range(0));
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const JournalEntry entry = runWithDefects(n++, defects);
        state.ResumeTiming();
        (void)journal.append(entry);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendRun)->Arg(0)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);

// One run into the plant's journal named by PIXADJ_BENCH_PLANT (a libpq
// connection string), over one connection; skipped without it.
void BM_PlantAppendRun(benchmark::State& state)
{
    const std::string connection = Environment::value("PIXADJ_BENCH_PLANT");
    if (connection.empty()) {
        state.SkipWithError("PIXADJ_BENCH_PLANT names no plant journal");
        return;
    }
    std::string refusal;
    const std::optional<PlantConnection> plantConnection = PlantConnection::from(connection, refusal);
    if (!plantConnection) {
        state.SkipWithError(refusal.c_str());
        return;
    }
    PlantJournal plant(*plantConnection);
    const auto defects = static_cast<uint32_t>(state.range(0));
    const std::string prefix = std::to_string(RecordedStep::wallClockMs()) + "-";
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        JournalEntry entry = runWithDefects(n++, defects);
        entry.runId = prefix + entry.runId;
        state.ResumeTiming();
        benchmark::DoNotOptimize(plant.append(entry));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlantAppendRun)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

// 100,000 runs of 20,000 bodies on five stations over 70 days, one in 13
// failed, 0 to 119 defects found each (without defect rows, which
// history's counts do not read), written in one transaction.
const std::string& largeJournal()
{
    static test::TemporaryDirectory dir("journal-bench-large");
    static const std::string path = [] {
        std::string file = dir.file("station.sqlite");
        {
            StationJournal journal(file);
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(JOURNALLED_RUNS - 1) +
                      ") INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, "
                      "result, message, found, read_back, new_count, checked, duration_ms, report_path) SELECT "
                      "printf('run-%d', i), 1704067200000 + i * 60000, 1 + i % 5, 'OVXIM', 'T740 (simulated)', "
                      "printf('SIM%05d', i % 20000), i % 2, i % 2, CASE WHEN i % 13 = 0 THEN 17002 ELSE 1 END, "
                      "'No Error', (i * 7) % 120, 0, (i * 7) % 120, 0, 2500.0, '' FROM n")
                         .c_str(),
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }();
    return path;
}

void BM_HistoryStats(benchmark::State& state)
{
    const std::string& path = largeJournal();
    std::size_t printed = 0;
    for (auto _ : state) {
        StationHistory journal(path);
        HistoryFilter filter;
        filter.withDefects = false;
        printed += HistoryOutput::statsText(HistoryStats::of(journal.runs(filter))).size();
    }
    benchmark::DoNotOptimize(printed);
    state.counters["runs"] = JOURNALLED_RUNS;
}
BENCHMARK(BM_HistoryStats)->Unit(benchmark::kMillisecond);

void BM_HistoryOfASerial(benchmark::State& state)
{
    const std::string& path = largeJournal();
    std::size_t found = 0;
    for (auto _ : state) {
        StationHistory journal(path);
        HistoryFilter filter;
        filter.serial = "SIM00042";
        found += journal.runs(filter).size();
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_HistoryOfASerial)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pixadj

BENCHMARK_MAIN();
