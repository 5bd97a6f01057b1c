// decodeRaw and channelAverages on a full 3904 x 2616 frame, in each form of
// the kernels (plain, MMX, SSE2), beside a plain memcpy of the frame's 20,425,728 sample bytes
// measured in the same run; the ratios to the copy are printed at the end.
#include <benchmark/benchmark.h>

#include "KernelPath.h"
#include "RatioReporter.h"

#include <cstring>
#include <random>
#include <vector>

#include "defect/DefectAdjuster.h"
#include "defect/DefectEntry.h"
#include "defect/RawImageReader.h"
#include "support/TiffBuilder.h"

namespace {

constexpr std::size_t FRAME_PIXELS = std::size_t{pixadj::PIXELS_PER_LINE} * pixadj::SENSOR_LINES;
constexpr std::size_t FRAME_BYTES = FRAME_PIXELS * sizeof(uint16_t);

const std::vector<uint8_t>& rawFile()
{
    static const std::vector<uint8_t> file = [] {
        pixadj::test::RawFileRecipe recipe;
        recipe.width = pixadj::PIXELS_PER_LINE;
        recipe.height = pixadj::SENSOR_LINES;
        recipe.stripCount = 16;
        recipe.samples.resize(FRAME_PIXELS);
        std::mt19937 random(1);
        for (uint16_t& s : recipe.samples)
            s = static_cast<uint16_t>(1800 + random() % 400);
        return pixadj::test::makeRawFile(recipe).builder.bytes();
    }();
    return file;
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(FRAME_BYTES, 1);
    std::vector<uint8_t> to(FRAME_BYTES, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME_BYTES));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_DecodeRaw(benchmark::State& state)
{
    const pixadj::bench::KernelPathScope path(state);
    const std::vector<uint8_t>& file = rawFile();
    std::vector<uint16_t> samples(pixadj::SAMPLES_BYTES / sizeof(uint16_t), 0);
    const pixadj::RawImageReader reader;
    for (auto _ : state) {
        int result = reader.decodeRaw(file.data(), file.size(), samples.data(), samples.size());
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME_BYTES));
}
BENCHMARK(BM_DecodeRaw)->Apply(pixadj::bench::allKernelPaths)->Unit(benchmark::kMillisecond);

void BM_ChannelAverages(benchmark::State& state)
{
    const pixadj::bench::KernelPathScope path(state);
    const std::vector<uint8_t>& file = rawFile();
    std::vector<uint16_t> samples(pixadj::SAMPLES_BYTES / sizeof(uint16_t), 0);
    const pixadj::RawImageReader reader;
    (void)reader.decodeRaw(file.data(), file.size(), samples.data(), samples.size());
    for (auto _ : state) {
        auto levels = reader.channelAverages(samples.data(), 0, pixadj::PIXELS_PER_LINE, 0, pixadj::SENSOR_LINES,
                                             pixadj::PIXELS_PER_LINE);
        benchmark::DoNotOptimize(levels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FRAME_BYTES));
}
BENCHMARK(BM_ChannelAverages)->Apply(pixadj::bench::allKernelPaths)->Unit(benchmark::kMillisecond);

} // namespace

PIXADJ_BENCHMARK_MAIN_WITH_RATIOS("BM_Memcpy")
