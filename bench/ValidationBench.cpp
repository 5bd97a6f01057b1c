// Validation of a 13,000-entry list (sort with repeats removed, the adjacency
// rule, the HV7 rule) by the engine beside the literal quadratic procedures,
// in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "defect/DefectAdjuster.h"
#include "reference/ReferenceValidation.h"
#include "support/TestEngine.h"

namespace {

using namespace pixadj;

constexpr std::size_t LIST_ENTRIES = 13000;

// One engine, created on first use with room for the whole list, serves both the search for a list
// and the timing.
test::TestEngine& testEngine()
{
    static const std::unique_ptr<test::TestEngine> engine = std::make_unique<test::TestEngine>(LIST_ENTRIES);
    return *engine;
}

// Detection's order (row by row, exposure after exposure) over the whole
// area, with one entry in ten a repeat of an earlier one and some pairs: a
// list that passes all three checks, so every one of them runs in full.
const std::vector<DefectEntry>& detectedList()
{
    static const std::vector<DefectEntry> list = [] {
        // Seeds are tried in order from 1 until a list passes, so every run of the program settles
        // on the same list.
        for (uint32_t seed = 1;; ++seed) {
            std::mt19937 random(seed);
            std::uniform_int_distribution<uint32_t> row(1, 2614);
            std::uniform_int_distribution<uint32_t> column(8, 3890);
            std::uniform_int_distribution<uint32_t> percent(0, 99);
            std::vector<DefectEntry> entries;
            while (entries.size() < LIST_ENTRIES) {
                DefectEntry entry{};
                const uint32_t kind = percent(random);
                // Of the hundred values, 0 to 9 repeat an earlier entry and 10 to 14 place one two
                // columns right of the previous entry. The empty checks keep the first entry from
                // looking back at nothing.
                if (kind < 10 && !entries.empty()) {
                    entry = entries[random() % entries.size()];
                } else {
                    // Positions number the pixels line by line: with 3904 pixels per line, row 2
                    // and column 10 give 7818.
                    entry.position = row(random) * PIXELS_PER_LINE + column(random);
                    if (kind < 15 && !entries.empty())
                        entry.position = entries.back().position + 2;
                }
                // Set for repeats too, so a repeat shares its position with the earlier entry but
                // usually not its level.
                entry.level = static_cast<uint16_t>(random() % 4096);
                entries.push_back(entry);
            }
            // The checks run on a copy because they work in place; the list returned is still
            // unsorted and with its repeats.
            std::vector<DefectEntry> check = entries;
            uint32_t count = LIST_ENTRIES;
            DefectAdjuster& engine = testEngine().engine();
            (void)engine.sortDefectList(count, check.data());
            // The rules get the count left by the sort. If either one rejects the list, the loop
            // goes on to the next seed.
            if (engine.applyAdjacencyRule(count, check.data()) == RESULT_OK &&
                engine.applyHv7Rule(count, check.data()) == RESULT_OK)
                return entries;
        }
    }();
    return list;
}

void BM_EngineValidation(benchmark::State& state)
{
    DefectAdjuster& engine = testEngine().engine();
    const std::vector<DefectEntry>& source = detectedList();
    for (auto _ : state) {
        // Restored in every iteration, since otherwise the second one would sort a list already
        // sorted and shortened. The copy is part of the time here and in the reference alike.
        std::memcpy(engine.foundList().data(), source.data(), source.size() * sizeof(DefectEntry));
        uint32_t count = static_cast<uint32_t>(source.size());
        // The order matters: the sort brings neighbours together and lowers count, and both rules
        // then work on that result.
        benchmark::DoNotOptimize(engine.sortDefectList(count, engine.foundList().data()));
        benchmark::DoNotOptimize(engine.applyAdjacencyRule(count, engine.foundList().data()));
        benchmark::DoNotOptimize(engine.applyHv7Rule(count, engine.foundList().data()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_EngineValidation)->Unit(benchmark::kMicrosecond);

void BM_ReferenceValidation(benchmark::State& state)
{
    const std::vector<DefectEntry>& source = detectedList();
    // The reference takes its column limits from the engine's own grid, so both apply the
    // adjacency rule to the same area.
    const AreaGrid& grid = testEngine().engine().grid();
    std::vector<DefectEntry> list(source.size());
    for (auto _ : state) {
        std::memcpy(list.data(), source.data(), source.size() * sizeof(DefectEntry));
        uint32_t count = static_cast<uint32_t>(source.size());
        reference::ReferenceValidation::sortDefectList(count, list.data());
        benchmark::DoNotOptimize(
            reference::ReferenceValidation::applyAdjacencyRule(count, list.data(), grid.xStart, grid.xEnd));
        benchmark::DoNotOptimize(reference::ReferenceValidation::applyHv7Rule(count, list.data()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
// Reported in milliseconds, while the engine's benchmark uses microseconds; allow for the factor
// of 1000 when comparing.
BENCHMARK(BM_ReferenceValidation)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
