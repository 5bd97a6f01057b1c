#include "defect/AreaScan.h"

#include <algorithm>
#include <cstdint>

#include "defect/BlockIndex.h"
#include "defect/DefectEntry.h"
#include "defect/DeviationJudge.h"
#include "defect/RawImageReader.h"
#include "defect/SampleKernels.h"
#include "platform/DoubleRounding.h"

namespace pixadj {

namespace {

constexpr uint32_t CENTRE_FIRST_COLUMN = 1802;
constexpr uint32_t CENTRE_FIRST_ROW = 1158;
constexpr uint32_t CENTRE_SIZE = 300;

// The plane order of channelAverages' result (even/even, odd/odd, even/odd,
// odd/even) mapped onto the planes of the block table.
constexpr int PLANE_OF_AVERAGE[4] = {2, 3, 0, 1};

// Calls onFail(x, sample) for each column x of first..last of row whose
// sample lies outside the band of its column parity (index 0 for the parity
// of first), in column order. Whole chunks that pass are skipped by the
// processor's kernel; a chunk that may not is judged sample by sample.
// Returns false when onFail ended the scan.
template <typename OnFail>
bool scanColumns(const uint16_t* row, uint32_t first, uint32_t last, const PassBand (&bands)[2], OnFail&& onFail)
{
    const uint32_t end = last + 1;
    uint32_t x = first;
    while (x < end) {
        // x - first stays even until the last chunk: chunks hold an even
        // number of samples.
        x = SampleKernels::skipPassing(row, x, end, bands);
        const uint32_t stop = std::min(x + SampleKernels::CHUNK, end);
        for (; x < stop; ++x) {
            const uint16_t sample = row[x];
            if (!bands[(x - first) & 1].passes(sample) && !onFail(x, sample))
                return false;
        }
    }
    return true;
}

// A block's table entry: its level A times 0.1, in double precision on
// every processor (DoubleRounding).
double tenthOf(uint16_t level)
{
    return level * 0.1;
}

uint32_t lastRowOf(const AreaGrid& grid)
{
    return std::min(grid.yEnd, SENSOR_LINES - 1);
}

} // namespace

int AreaScan::planeOf(uint32_t y, uint32_t x)
{
    if (y & 1)
        return (x & 1) ? 3 : 1;
    return (x & 1) ? 0 : 2;
}

std::array<uint16_t, 4> AreaScan::centreAverages(const uint16_t* samples)
{
    return RawImageReader().channelAverages(samples, CENTRE_FIRST_COLUMN, CENTRE_SIZE, CENTRE_FIRST_ROW, CENTRE_SIZE,
                                            PIXELS_PER_LINE);
}

uint16_t AreaScan::centreGrLevel(const uint16_t* samples)
{
    return static_cast<uint16_t>(centreAverages(samples)[0] / 10);
}

void AreaScan::blockAverages(const uint16_t* samples, const AreaGrid& grid, const BlockIndex& index,
                             BlockAverages& averages)
{
    RawImageReader reader;
    for (uint32_t i = 0; i < index.rowBlockCount(); ++i) {
        for (uint32_t j = 0; j < index.columnBlockCount(); ++j) {
            auto levels = reader.channelAverages(samples, index.columnBlockStart(j), grid.xSize[j],
                                                 index.rowBlockStart(i), grid.ySize[i], PIXELS_PER_LINE);
            for (int k = 0; k < 4; ++k)
                averages[PLANE_OF_AVERAGE[k]][i][j] = DoubleRounding::run(tenthOf, levels[k]);
        }
    }
}

uint16_t AreaScan::referenceOf(double average)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(average));
}

bool AreaScan::scanDeviation(const uint16_t* samples, const AreaGrid& grid, const BlockIndex& index,
                             const BlockAverages& averages, DeviationJudge& judge, const HitHandler& onHit)
{
    uint16_t references[4][AREA_MAX_DIVISION][AREA_MAX_DIVISION] = {};
    PassBand bands[4][AREA_MAX_DIVISION][AREA_MAX_DIVISION] = {};
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t i = 0; i < index.rowBlockCount(); ++i) {
            for (uint32_t j = 0; j < index.columnBlockCount(); ++j) {
                references[plane][i][j] = referenceOf(averages[plane][i][j]);
                bands[plane][i][j] = judge.band(references[plane][i][j]);
            }
        }
    }

    uint32_t lastRow = lastRowOf(grid);
    for (uint32_t y = grid.yStart; y <= lastRow; ++y) {
        uint8_t i = index.rowBlock(y);
        if (i == BlockIndex::NO_BLOCK)
            continue;
        const uint16_t* row = samples + static_cast<std::size_t>(y) * PIXELS_PER_LINE;
        for (const BlockIndex::ColumnRun& run : index.columnRuns()) {
            int planes[2] = {planeOf(y, run.first), planeOf(y, run.first + 1)};
            const PassBand runBands[2] = {bands[planes[0]][i][run.block], bands[planes[1]][i][run.block]};
            auto onFail = [&](uint32_t x, uint16_t sample) {
                uint16_t reference = references[planes[(x - run.first) & 1]][i][run.block];
                return onHit(Hit{x, y, sample, reference});
            };
            if (!scanColumns(row, run.first, run.last, runBands, onFail))
                return false;
        }
    }
    return true;
}

bool AreaScan::scanLevel(const uint16_t* samples, const AreaGrid& grid, uint16_t level, const HitHandler& onHit)
{
    uint32_t lastColumn = std::min(grid.xEnd, PIXELS_PER_LINE - 1);
    if (grid.xStart > lastColumn)
        return true;
    const PassBand bands[2] = {{0, level}, {0, level}};
    uint32_t lastRow = lastRowOf(grid);
    for (uint32_t y = grid.yStart; y <= lastRow; ++y) {
        const uint16_t* row = samples + static_cast<std::size_t>(y) * PIXELS_PER_LINE;
        auto onFail = [&](uint32_t x, uint16_t sample) { return onHit(Hit{x, y, sample, 0}); };
        if (!scanColumns(row, grid.xStart, lastColumn, bands, onFail))
            return false;
    }
    return true;
}

} // namespace pixadj
