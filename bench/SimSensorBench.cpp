// The simulated sensor's RAW file of one exposure, whole (render, correction,
// previews, TIFF structure) and by step, on the main job's defect scenario
// with a table of 300 listed pixels in area 3.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/DefectCorrection.h"
#include "sim/DefectTableDecoder.h"
#include "sim/PackedFrame.h"
#include "sim/SensorGeometry.h"
#include "sim/SensorModel.h"
#include "sim/SimulatedSensor.h"

namespace {

const toml::value& scenario()
{
    // Parsed once for all benchmarks. The path starts from the source directory, so the working
    // directory does not matter.
    static const toml::value data = toml::parse(std::string(PIXADJ_SOURCE_DIR) + "/examples/scenarios/defects.toml");
    return data;
}

std::unique_ptr<ovxsim::SensorModel> sensor()
{
    std::string error;
    return ovxsim::SensorModel::fromToml(&scenario().at("sensor"), error);
}

// Area 3 with 300 pixels in section 0, one row marker each.
std::vector<uint8_t> area()
{
    std::vector<uint8_t> a(65536, 0);
    // 300 pairs of marker and column plus the closing word make 601 words, stored high byte first
    // as 0x02 0x59.
    const uint16_t words = 2 * 300 + 1;
    a[2] = static_cast<uint8_t>(words >> 8);
    a[3] = static_cast<uint8_t>(words);
    std::size_t at = 24;
    for (uint16_t i = 0; i < 300; ++i) {
        // The low bits stay clear of the 0x8000 flag, as the largest value is 43 + 2 * 299 = 641.
        // The first pair is 0x802B and 126, the last column 3714, so rows and columns both rise
        // through the table.
        const uint16_t marker = static_cast<uint16_t>(0x8000 | (43 + 2 * i));
        const uint16_t column = static_cast<uint16_t>(100 + 12 * i + 26);
        for (uint16_t w : {marker, column}) {
            a[at++] = static_cast<uint8_t>(w >> 8);
            a[at++] = static_cast<uint8_t>(w);
        }
    }
    // The 300 pairs take 1200 bytes from byte 24, so this closing word sits at byte 1224. Its low
    // byte is already 0 from the fill.
    a[at] = 0xE0;
    return a;
}

void BM_MakeRawFile(benchmark::State& state)
{
    const auto model = sensor();
    const std::vector<uint8_t> table = area();
    ovxsim::ExposureRequest exposure;
    exposure.shutter = 8000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->makeRawFile(exposure, table));
        // Each iteration asks for the next frame, so the same exposure is not produced over and
        // over.
        ++exposure.frameIndex;
    }
}
BENCHMARK(BM_MakeRawFile)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state)
{
    const auto model = sensor();
    // Only the concrete type offers render on its own. The cast is unchecked and relies on the
    // scenario's sensor being a SimulatedSensor.
    const auto& simulated = static_cast<const ovxsim::SimulatedSensor&>(*model);
    std::vector<uint8_t> bytes(ovxsim::PackedFrame::bytesFor(ovxsim::SENSOR_WIDTH, ovxsim::SENSOR_HEIGHT));
    // The frame works on the memory of bytes, which must therefore outlive it.
    ovxsim::PackedFrame frame(bytes.data(), ovxsim::SENSOR_WIDTH, ovxsim::SENSOR_HEIGHT);
    ovxsim::ExposureRequest exposure;
    exposure.shutter = 8000;
    for (auto _ : state) {
        simulated.render(exposure, frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

void BM_DecodeAndCorrect(benchmark::State& state)
{
    const std::vector<uint8_t> table = area();
    std::vector<uint8_t> bytes(ovxsim::PackedFrame::bytesFor(ovxsim::SENSOR_WIDTH, ovxsim::SENSOR_HEIGHT));
    ovxsim::PackedFrame frame(bytes.data(), ovxsim::SENSOR_WIDTH, ovxsim::SENSOR_HEIGHT);
    // The picture is all zeros, which does not change the work: the correction chooses neighbours
    // by position and table marks, not by pixel values.
    for (auto _ : state) {
        ovxsim::DefectCorrection::apply(ovxsim::DefectTableDecoder::decode(table.data(), table.size()), frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DecodeAndCorrect)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
