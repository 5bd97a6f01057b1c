// The journal's costs: appending one run to the station's journal (its own
// transaction, WAL, synchronous FULL) by the size of its defect list; a
// whole run's wall with the plant journal on, the plant stopped or hung;
// sending a run, and a backlog of 5,000, to the plant; pixadj history's
// reading and counting over a journal of 100,000 runs.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include "HungListener.h"
#include "PlantRig.h"
#include "PostgresCluster.h"
#include "camera/RecordedStep.h"
#include "journal/postgres/PlantJournal.h"
#include "journal/sqlite/StationJournal.h"
#include "journal/view/HistoryOutput.h"
#include "journal/view/HistoryStats.h"
#include "journal/view/PlantSync.h"
#include "journal/view/StationHistory.h"
#include "support/ReportRig.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

constexpr int JOURNALLED_RUNS = 100000;

// Everything but the id, the start time and the defects is constant, so the cost of an append
// varies with the list alone. Runs start one minute apart: n = 3 starts 180,000 ms after n = 0.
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
    // Two of the values advance with i, so no two defects of a run are alike.
    for (uint32_t i = 0; i < defects; ++i)
        e.defects.push_back({1, 100 + i, 200 + i, 300, 1200, 0, false});
    // Both counts follow the list's length, keeping the entry consistent with its defects.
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

// The wall of a whole run (compensation 1 on the simulated camera, the
// protocol's waits free, its report and journal written), with the plant
// journal on: 0 none, 1 a plant that is stopped (no server at its socket),
// 2 a plant that is hung (a listener that never answers). The run never
// waits for the plant, so the three are the same.
void BM_RunWall(benchmark::State& state)
{
    test::HungListener hung;
    test::TemporaryDirectory away("journal-bench-away");
    test::ReportRig rig("");
    rig.sim().setEnvironment("PIXADJ_JOURNAL", rig.sim().dir().file("station.sqlite"));
    const std::string plants[] = {"", "host=" + away.path() + " dbname=plant", hung.connection()};
    rig.sim().setEnvironment("PIXADJ_PLANT_JOURNAL", plants[state.range(0)]);
    for (auto _ : state) {
        if (rig.run(0) != RESULT_OK)
            state.SkipWithError("the run failed");
    }
    state.SetLabel(state.range(0) == 0 ? "no plant" : state.range(0) == 1 ? "stopped plant" : "hung plant");
}
BENCHMARK(BM_RunWall)->DenseRange(0, 2)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// A plant journal of its own, on a throwaway cluster (skipped without
// Debian's server), with its tables made.
const test::PostgresCluster* plantCluster(benchmark::State& state)
{
    static const test::PostgresCluster cluster;
    if (!cluster.available()) {
        state.SkipWithError(cluster.reason().c_str());
        return nullptr;
    }
    static const bool made = [] {
        test::initialisePlant(cluster);
        return true;
    }();
    benchmark::DoNotOptimize(made);
    return &cluster;
}

// One run of so many defects into the plant, over one connection: one
// statement (today's plant sends 12 + one per defect).
void BM_PlantAppendRun(benchmark::State& state)
{
    const test::PostgresCluster* cluster = plantCluster(state);
    if (!cluster)
        return;
    PlantJournal plant(test::plantOf(*cluster));
    const auto defects = static_cast<uint32_t>(state.range(0));
    const std::string prefix = "append-" + std::to_string(defects) + "-" + std::to_string(RecordedStep::wallClockMs());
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
BENCHMARK(BM_PlantAppendRun)->Arg(0)->Arg(40)->Arg(700)->UseRealTime()->Unit(benchmark::kMillisecond);

// A backlog after an outage, 5,000 runs of 40 defects, sent by one pass of
// plant-sync (the station's run never waits for it).
void BM_SyncBacklog(benchmark::State& state)
{
    constexpr int BACKLOG = 5000;
    const test::PostgresCluster* cluster = plantCluster(state);
    if (!cluster)
        return;
    test::TemporaryDirectory dir("journal-bench-backlog");
    const std::string path = dir.file("station.sqlite");
    {
        StationJournal journal(path);
        for (int64_t n = 0; n < BACKLOG; ++n)
            benchmark::DoNotOptimize(journal.append(runWithDefects(n, 40), true));
    }
    for (auto _ : state) {
        state.PauseTiming();
        cluster->sql("SET client_min_messages = warning; TRUNCATE runs CASCADE");
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "INSERT OR IGNORE INTO outbox SELECT id FROM runs", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.ResumeTiming();
        PlantSync sync({path, test::plantOf(*cluster)});
        const PlantSync::Pass pass = sync.pass();
        if (pass.problem || pass.sent != BACKLOG)
            state.SkipWithError(pass.problem.value_or("not every run was sent").c_str());
    }
    state.SetItemsProcessed(state.iterations() * BACKLOG);
}
BENCHMARK(BM_SyncBacklog)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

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
        HistoryStats stats;
        journal.each(filter, [&](const JournalEntry& run) { stats.add(run); });
        printed += HistoryOutput::statsText(stats).size();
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
