// One exposure's black-point detection (Gr level, block averages, the scan of
// the whole standard area with a few defects), in each form of the kernels
// (plain, MMX, SSE2), beside its literal reference and a plain copy of the frame, in the
// same run; the ratios to the copy are printed at the end.
#include <benchmark/benchmark.h>

#include "KernelPath.h"
#include "RatioReporter.h"

#include <cstring>
#include <random>
#include <vector>

#include "defect/AreaScan.h"
#include "defect/BlockIndex.h"
#include "defect/DefectDetection.h"
#include "defect/DeviationJudge.h"
#include "defect/PositionSet.h"
#include "platform/Clock.h"
#include "reference/ReferenceDetection.h"
#include "support/DetectionFrames.h"
#include "support/FrameHost.h"

namespace {

using namespace pixadj;

// The first factor is widened to size_t before the multiplication, so the product is not formed in
// a narrower type.
constexpr std::size_t FRAME_SAMPLES = std::size_t{PIXELS_PER_LINE} * SENSOR_LINES;

// The log pacing is not what is measured.
class NoWaitClock : public Clock {
public:
    // The constructor installs the object itself, so defining the one instance below is enough to
    // replace the clock before main runs a benchmark.
    NoWaitClock() { Clock::setCurrent(this); }
    // Returns at once: a pause asked of this clock adds nothing to the measured time.
    void sleep(uint32_t) override {}
};
// Static storage keeps the clock alive for as long as benchmarks can use it.
NoWaitClock noWaitClock;

// A lit frame as the camera gives it: about 2000 LSB with some noise over the
// whole area, and a dozen dark and bright pixels.
const std::vector<uint16_t>& litFrame()
{
    // Painted on the first call and then shared, so the engine, its single passes and the literal
    // reference all judge the same samples. The fixed seed also makes them the same from one run
    // to the next.
    static const std::vector<uint16_t> frame = [] {
        test::FrameRecipe recipe;
        // All four levels, 1900 to 2010, lie well inside the 1500 to 2500 that oneExposure()
        // accepts for the Gr level.
        recipe.levels[0][0] = 2000;
        recipe.levels[0][1] = 1900;
        recipe.levels[1][0] = 1950;
        recipe.levels[1][1] = 2010;
        recipe.noise = 40;
        recipe.noiseArea = test::standardGrid();
        std::mt19937 random(5);
        // Even k gives a pixel of 3900 and odd k one of 200, six of each. Against a level of 2000
        // they are off by 95 and 90 percent, far beyond the 25 percent threshold, while a noise of
        // 40 is 2 percent. The benchmarks below expect exactly these twelve, so a change of count,
        // seed or levels has to keep them distinct and detectable.
        for (int k = 0; k < 12; ++k)
            recipe.pixels.push_back(test::randomPixelIn(random, recipe.noiseArea, k % 2 ? 200 : 3900));
        std::vector<uint16_t> samples(FRAME_SAMPLES);
        test::paintFrame(recipe, samples.data());
        return samples;
    }();
    return frame;
}

// Used by the engine and by the reference, so that both are timed under the same limits.
DefectDetection::BlackSettings oneExposure()
{
    DefectDetection::BlackSettings settings;
    settings.exposureCount = 1;
    settings.grLevelMin = 1500;
    settings.grLevelMax = 2500;
    settings.thresholdPercent = 25.0;
    settings.detectMaxCount = 2000;
    return settings;
}

void BM_FrameCopy(benchmark::State& state)
{
    const std::vector<uint16_t>& frame = litFrame();
    std::vector<uint16_t> copy(FRAME_SAMPLES);
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), FRAME_SAMPLES * sizeof(uint16_t));
        // Without these two calls the compiler could see that the copy is never read and drop the
        // memcpy.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME_SAMPLES * sizeof(uint16_t)));
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

void BM_BlackDetection(benchmark::State& state)
{
    const bench::KernelPathScope path(state);
    test::FrameHost host([](uint32_t, uint16_t*) {});
    host.samples = litFrame();
    AreaGrid grid = test::standardGrid();
    std::vector<DefectEntry> list(2083);
    std::vector<uint64_t> repeatBits(PositionSet::WORDS);
    double averages[4][10][10];
    uint16_t grLevel = 0;
    uint32_t count = 0;
    for (auto _ : state) {
        host.log.clear();
        PositionSet recorded(repeatBits);
        DefectDetection detection(host, host.samples.data(), grid);
        ResultCode result = detection.detectBlack(oneExposure(), list.data(), 2083, recorded, count, averages, grLevel);
        if (result != 1 || count != 12)
            state.SkipWithError("unexpected detection result");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_BlackDetection)->Apply(bench::allKernelPaths)->Unit(benchmark::kMillisecond);

// The two passes of the detection on their own: the block averages, and the
// scan against the block levels.
void BM_BlockAverages(benchmark::State& state)
{
    const bench::KernelPathScope path(state);
    const std::vector<uint16_t>& frame = litFrame();
    AreaGrid grid = test::standardGrid();
    BlockIndex index(grid);
    double averages[4][10][10];
    for (auto _ : state) {
        AreaScan::blockAverages(frame.data(), grid, index, averages);
        benchmark::DoNotOptimize(averages);
    }
}
BENCHMARK(BM_BlockAverages)->Apply(bench::allKernelPaths)->Unit(benchmark::kMillisecond);

void BM_DeviationScan(benchmark::State& state)
{
    const bench::KernelPathScope path(state);
    const std::vector<uint16_t>& frame = litFrame();
    AreaGrid grid = test::standardGrid();
    BlockIndex index(grid);
    double averages[4][10][10];
    AreaScan::blockAverages(frame.data(), grid, index, averages);
    DeviationJudge judge(25.0);
    for (auto _ : state) {
        uint32_t hits = 0;
        (void)AreaScan::scanDeviation(frame.data(), grid, index, averages, judge, [&](const AreaScan::Hit&) {
            ++hits;
            return true;
        });
        if (hits != 12)
            state.SkipWithError("unexpected defects");
    }
}
BENCHMARK(BM_DeviationScan)->Apply(bench::allKernelPaths)->Unit(benchmark::kMillisecond);

void BM_BlackDetectionLiteral(benchmark::State& state)
{
    AreaGrid grid = test::standardGrid();
    const std::vector<uint16_t>& frame = litFrame();
    for (auto _ : state) {
        // The reference asks for its samples through the callback, so its time includes one frame
        // copy per iteration, which the engine's benchmark does not have. BM_FrameCopy shows how
        // much that is.
        reference::DetectionOutcome out = reference::detectBlackPoints(
            [&](uint32_t, uint16_t* samples) { std::memcpy(samples, frame.data(), FRAME_SAMPLES * sizeof(uint16_t)); },
            grid, oneExposure());
        if (out.result != 1 || out.count != 12)
            state.SkipWithError("unexpected detection result");
        benchmark::DoNotOptimize(out.count);
    }
}
BENCHMARK(BM_BlackDetectionLiteral)->Unit(benchmark::kMillisecond);

} // namespace

PIXADJ_BENCHMARK_MAIN_WITH_RATIOS("BM_FrameCopy")
