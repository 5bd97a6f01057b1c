/*
 * Renders a synthetic raw picture for one exposure and can keep a copy on disk. makeRawFile lays a
 * packed frame over the file buffer, so render, the defect correction and the writer all work in
 * place on the same bytes. Each sample is level times plane gain times shading, plus table noise,
 * then any defect of that pixel. The frame depends on the settings, the defect list and the
 * request, so equal inputs give equal pictures.
 */
#include "SimulatedSensor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "DefectCorrection.h"
#include "DefectTableDecoder.h"
#include "FileSystem.h"
#include "SensorGeometry.h"
#include "SplitMix.h"

namespace ovxsim {

namespace {

constexpr std::size_t NOISE_TABLE = 65536;

// Noise of unit standard deviation, bounded to +-3.5: each value the sum of
// four uniform draws, scaled; the second half mirrors the first, so the mean
// is exactly zero. Bounded noise can never reach a detection threshold by
// chance, however many pixels are drawn.
const std::array<float, NOISE_TABLE>& unitNoise()
{
    // Built on the first call and shared from then on; the language makes this initialization
    // thread-safe.
    static const std::array<float, NOISE_TABLE> table = [] {
        std::array<float, NOISE_TABLE> t{};
        SplitMix random(0x6E6F697365ull);
        for (std::size_t i = 0; i < NOISE_TABLE / 2; ++i) {
            const uint64_t r = random.next();
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>((r >> (16 * k)) & 0xFFFF) / 65536.0;
            // Four uniform draws have mean 2 and variance 4/12; times the square root of 3 the
            // variance becomes 1, and the largest deviation 2 becomes about 3.46.
            t[i] = static_cast<float>((sum - 2.0) * std::sqrt(3.0));
            t[i + NOISE_TABLE / 2] = -t[i];
        }
        return t;
    }();
    return table;
}

// Rounds half up: v + 0.5 truncated, v being positive there (std::lround
// would cost a library call per sample).
uint16_t toSample(double v)
{
    // Written as a negated comparison so that NaN also ends as 0 and never reaches the cast.
    if (!(v > 0.0))
        return 0;
    if (v >= SENSOR_WHITE)
        return SENSOR_WHITE;
    return static_cast<uint16_t>(v + 0.5); // NOLINT(bugprone-incorrect-roundings): v > 0
}

// Works on the sample already rounded and clipped: 1000 with strength 0.5 becomes 1500 when bright
// and 500 in the default case, while fixed ignores the light altogether.
uint16_t applyDefect(const DefectPixel& d, uint16_t sample, double hotScale)
{
    switch (d.kind) {
    case DefectKind::bright:
        return toSample(sample * (1.0 + d.strength));
    case DefectKind::hot:
        return toSample(sample + d.strength * hotScale);
    case DefectKind::fixed:
        return toSample(d.strength);
    default:
        return toSample(sample * (1.0 - d.strength));
    }
}

} // namespace

// writer_ reads the gains from the member, as the parameter is moved from by then; settings_ must
// therefore stay declared before writer_.
SimulatedSensor::SimulatedSensor(SensorSettings settings, std::vector<DefectPixel> defects)
    : settings_(std::move(settings)), defects_(std::move(defects)), writer_(settings_.gains)
{
}

std::vector<uint8_t> SimulatedSensor::makeRawFile(const ExposureRequest& exposure,
                                                  const std::vector<uint8_t>& defectTable) const
{
    std::vector<uint8_t> file(writer_.fileSize());
    PackedFrame frame(file.data() + writer_.cfaOffset(), SENSOR_WIDTH, SENSOR_HEIGHT);
    render(exposure, frame);
    // The correction needs the rendered pixels, defects included, so it can only follow render.
    DefectCorrection::apply(DefectTableDecoder::decode(defectTable.data(), defectTable.size()), frame);
    writer_.write(file.data());
    if (!settings_.saveDirectory.empty())
        save(file);
    return file;
}

void SimulatedSensor::render(const ExposureRequest& exposure, PackedFrame& frame) const
{
    const uint32_t width = frame.width();
    const uint32_t height = frame.height();
    const double level = settings_.levelOf(exposure.shutter, exposure.iso);
    const double hotScale = settings_.hotScaleOf(exposure.shutter, exposure.iso);

    // Noise: read noise growing with the square root of the level.
    const float sigma = static_cast<float>(settings_.noise * std::sqrt(1.0 + level / 100.0));
    // Scaled once per frame, which leaves one lookup and one addition per sample. At level 300
    // sigma is twice settings_.noise.
    std::vector<float> noise(NOISE_TABLE);
    const auto& unit = unitNoise();
    for (std::size_t i = 0; i < NOISE_TABLE; ++i)
        noise[i] = sigma * unit[i];
    // The frame index shifts the start value, so successive frames differ while a repeated index
    // gives the same noise.
    SplitMix random(settings_.seed * 0x9E3779B97F4A7C15ull + exposure.frameIndex + 1);

    // Shading: 1 - s/2 ((dx/hw)^2 + (dy/hh)^2), s at the corners; the column
    // term once per frame, the row term once per row.
    const double halfW = width / 2.0;
    const double halfH = height / 2.0;
    std::vector<float> columnLoss(width);
    // With shading 0.4, a corner loses about 0.2 here and 0.2 in the row term, leaving 0.6 of the
    // light.
    for (uint32_t x = 0; x < width; ++x) {
        const double dx = (x + 0.5 - halfW) / halfW;
        columnLoss[x] = static_cast<float>(settings_.shading / 2 * dx * dx);
    }

    std::vector<uint16_t> row(width);
    // One iterator walks the list along with the rows, so defects_ must be sorted by ascending y;
    // one out of order would hold back all after it.
    auto defect = defects_.begin();
    for (uint32_t y = 0; y < height; ++y) {
        const double dy = (y + 0.5 - halfH) / halfH;
        const float rowLight = static_cast<float>(1.0 - settings_.shading / 2 * dy * dy);
        const float gainEven = static_cast<float>(level * settings_.gains[planeOf(0, y)]);
        const float gainOdd = static_cast<float>(level * settings_.gains[planeOf(1, y)]);
        uint64_t bits = 0;
        // Columns go in pairs, so the width must be even: x + 1 is written without a check.
        for (uint32_t x = 0; x < width; x += 2) {
            // One 64-bit draw serves four samples, 16 bits each, which is exactly the index range
            // of NOISE_TABLE.
            if ((x & 3u) == 0)
                bits = random.next();
            const float a = gainEven * (rowLight - columnLoss[x]) + noise[bits & 0xFFFF];
            const float b = gainOdd * (rowLight - columnLoss[x + 1]) + noise[(bits >> 16) & 0xFFFF];
            bits >>= 32;
            row[x] = toSample(a);
            row[x + 1] = toSample(b);
        }
        // A defect beyond the width is stepped over, and two on one pixel act in list order.
        for (; defect != defects_.end() && defect->y == y; ++defect)
            if (defect->x < width)
                row[defect->x] = applyDefect(*defect, row[defect->x], hotScale);
        frame.packRow(y, row.data());
    }
}

// A failure is only reported on standard error; the caller still gets its picture.
void SimulatedSensor::save(const std::vector<uint8_t>& file) const
{
    const std::string& dir = settings_.saveDirectory;
    std::string error;
    if (!FileSystem::makeDirectory(dir, error)) {
        std::fprintf(stderr, "ovxsim: %s\n", error.c_str());
        return;
    }
    for (unsigned n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/raw-%04u.dng", n);
        const FileSystem::NewFile saved = FileSystem::saveNew(dir + name, file, error);
        // The outcome of saveNew itself picks the next number, so existing pictures are passed
        // over.
        if (saved == FileSystem::NewFile::taken)
            continue;
        if (saved == FileSystem::NewFile::failed)
            std::fprintf(stderr, "ovxsim: %s\n", error.c_str());
        return;
    }
    std::fprintf(stderr, "ovxsim: no free file name in %s\n", dir.c_str());
}

} // namespace ovxsim
