#include "reference/ReferenceDetection.h"

#include "reference/ReferenceRawReader.h"

#include <cmath>
#include <cstdio>

#include "platform/DoubleRounding.h"

namespace pixadj::reference {

namespace {

constexpr uint32_t FRAME_SAMPLES = PIXELS_PER_LINE * SENSOR_LINES;

std::string blackLine(uint32_t index, uint32_t x, uint32_t y, uint16_t sample, uint16_t reference, double percent)
{
    char line[200];
    std::snprintf(line, sizeof line, "[%d] (%d,%d) = %d[LSB] Area=%d[LSB] ( %3.1f[%%])\r\n", (int)index, (int)x, (int)y,
                  (int)sample, (int)reference, percent);
    return line;
}

std::string whiteLine(uint32_t index, uint32_t x, uint32_t y, uint16_t sample)
{
    char line[200];
    std::snprintf(line, sizeof line, "[%d] (%d,%d) = %d[LSB]\r\n", (int)index, (int)x, (int)y, (int)sample);
    return line;
}

uint16_t centreGrLevel(const uint16_t* samples)
{
    return channelAverages(samples, 1802, 300, 1158, 300, 3904)[0] / 10;
}

void computeBlockAverages(const uint16_t* samples, const AreaGrid& grid, double (&averages)[4][10][10])
{
    for (uint32_t i = 0; i < grid.yDivision; i++) {
        uint32_t firstRow = grid.yStart;
        for (uint32_t k = 0; k < i; k++)
            firstRow += grid.ySize[k];
        for (uint32_t j = 0; j < grid.xDivision; j++) {
            uint32_t firstColumn = grid.xStart;
            for (uint32_t k = 0; k < j; k++)
                firstColumn += grid.xSize[k];
            std::array<uint16_t, 4> a =
                channelAverages(samples, firstColumn, grid.xSize[j], firstRow, grid.ySize[i], 3904);
            averages[2][i][j] = a[0] * 0.1; // even row, even column
            averages[3][i][j] = a[1] * 0.1; // odd, odd
            averages[0][i][j] = a[2] * 0.1; // even row, odd column
            averages[1][i][j] = a[3] * 0.1; // odd row, even column
        }
    }
}

// The block of a coordinate: the first one with start <= c < start + size;
// -1 when there is none.
int findBlock(uint32_t coordinate, uint32_t areaStart, uint32_t division, const uint16_t* sizes)
{
    uint32_t start = areaStart;
    for (uint32_t b = 0; b < division; b++) {
        if (start <= coordinate && coordinate < start + sizes[b])
            return (int)b;
        start += sizes[b];
    }
    return -1;
}

int planeOf(uint32_t y, uint32_t x)
{
    bool evenRow = y % 2 == 0;
    bool evenColumn = x % 2 == 0;
    if (evenRow && !evenColumn)
        return 0;
    if (!evenRow && evenColumn)
        return 1;
    if (evenRow && evenColumn)
        return 2;
    return 3;
}

bool listed(const std::vector<DefectEntry>& list, uint32_t count, uint32_t position)
{
    for (uint32_t k = 0; k < count; k++) {
        if (list[k].position == position)
            return true;
    }
    return false;
}

// One scan of compensation 1's test over the area. onFail gets x, y, sample,
// reference and percent; it returns false to end the scan.
template <typename OnFail>
bool scanBlack(const uint16_t* samples, const AreaGrid& grid, const double (&averages)[4][10][10], double threshold,
               OnFail onFail)
{
    for (uint32_t y = grid.yStart; y <= grid.yEnd; y++) {
        for (uint32_t x = grid.xStart; x <= grid.xEnd; x++) {
            int j = findBlock(x, grid.xStart, grid.xDivision, grid.xSize);
            int i = findBlock(y, grid.yStart, grid.yDivision, grid.ySize);
            if (i < 0 || j < 0)
                continue;
            uint16_t reference = (uint16_t)(uint32_t)averages[planeOf(y, x)][i][j];
            uint16_t sample = samples[y * 3904 + x];
            double percent = (double)sample / (double)reference * 100.0;
            double deviation = std::fabs(100.0 - percent);
            if (deviation > threshold) {
                if (!onFail(x, y, sample, reference, percent))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

DetectionOutcome detectBlackPoints(const FramePainter& paint, const AreaGrid& grid,
                                   const DefectDetection::BlackSettings& settings)
{
    // The defined arithmetic is in double precision, on every processor.
    const DoubleRounding rounding;
    DetectionOutcome out;
    std::vector<uint16_t> samples(FRAME_SAMPLES);
    uint32_t count = 0;
    for (uint32_t e = 0; e < settings.exposureCount; e++) {
        paint(e, samples.data());
        out.progressSteps++;
        out.grLevel = centreGrLevel(samples.data());
        if (out.grLevel < settings.grLevelMin || out.grLevel > settings.grLevelMax) {
            out.result = 17001;
            return out;
        }
        computeBlockAverages(samples.data(), grid, out.blockAverages);
        bool completed = scanBlack(samples.data(), grid, out.blockAverages, settings.thresholdPercent,
                                   [&](uint32_t x, uint32_t y, uint16_t sample, uint16_t reference, double percent) {
                                       uint32_t position = y * 3904 + x;
                                       if (!listed(out.list, count, position)) {
                                           std::string line = blackLine(count, x, y, sample, reference, percent);
                                           out.list.push_back(DefectEntry{position, sample, reference, 0, {0, 0, 0}});
                                           if (count == 0)
                                               out.log += "*Pixcel Defect Data\r\n";
                                           out.log += line;
                                           count++;
                                       }
                                       return !(count > settings.detectMaxCount);
                                   });
        if (!completed) {
            out.result = 17002;
            return out;
        }
    }
    out.count = count;
    return out;
}

DetectionOutcome detectWhitePoints(const FramePainter& paint, const AreaGrid& grid,
                                   const DefectDetection::WhiteSettings& settings,
                                   const std::vector<DefectEntry>& initial)
{
    DetectionOutcome out;
    out.list = initial;
    uint32_t n = (uint32_t)initial.size();
    out.count = n;
    char before[64];
    std::snprintf(before, sizeof before, " Before Defect Count = %d\r\n", (int)n);
    out.log += before;
    std::vector<uint16_t> samples(FRAME_SAMPLES);
    for (uint32_t e = 0; e < settings.exposureCount; e++) {
        paint(e, samples.data());
        out.progressSteps++;
        out.grLevel = centreGrLevel(samples.data());
        if (out.grLevel > settings.darkLevelLimit) {
            out.result = 18001;
            return out;
        }
        for (uint32_t y = grid.yStart; y <= grid.yEnd; y++) {
            for (uint32_t x = grid.xStart; x <= grid.xEnd; x++) {
                uint16_t sample = samples[y * 3904 + x];
                if (!(sample > settings.adjustLevel))
                    continue;
                uint32_t position = y * 3904 + x;
                if (!listed(out.list, n, position)) {
                    std::string line = whiteLine(n, x, y, sample);
                    if (n == 0)
                        out.log += "*Pixcel Defect Dark Data\r\n";
                    out.log += line;
                    out.list.push_back(DefectEntry{position, sample, 0, 0, {0, 0, 0}});
                    n++;
                }
                if (n > settings.detectMaxCount) {
                    out.count = n;
                    out.result = 18002;
                    return out;
                }
            }
        }
    }
    out.count = n;
    return out;
}

DetectionOutcome checkBlackRelease(const FramePainter& paint, const AreaGrid& grid, double checkPercent,
                                   uint32_t detectMaxCount)
{
    // The defined arithmetic is in double precision, on every processor.
    const DoubleRounding rounding;
    DetectionOutcome out;
    out.log += " Check Release \r\n";
    std::vector<uint16_t> samples(FRAME_SAMPLES);
    paint(0, samples.data());
    computeBlockAverages(samples.data(), grid, out.blockAverages);
    uint32_t n = 0;
    bool completed = scanBlack(samples.data(), grid, out.blockAverages, checkPercent,
                               [&](uint32_t x, uint32_t y, uint16_t sample, uint16_t reference, double percent) {
                                   std::string line = blackLine(n, x, y, sample, reference, percent);
                                   if (n == 0)
                                       out.log += "\r\n*Check Pixcel Defect Data\r\n";
                                   out.log += line;
                                   n++;
                                   return !(n > detectMaxCount);
                               });
    if (!completed) {
        out.result = 17002;
        return out;
    }
    out.count = n;
    out.progressSteps++;
    return out;
}

DetectionOutcome checkWhiteRelease(const FramePainter& paint, const AreaGrid& grid, uint16_t checkLevel,
                                   uint32_t detectMaxCount)
{
    DetectionOutcome out;
    out.log += " Check Release \r\n";
    std::vector<uint16_t> samples(FRAME_SAMPLES);
    paint(0, samples.data());
    out.progressSteps++;
    uint32_t n = 0;
    for (uint32_t y = grid.yStart; y <= grid.yEnd; y++) {
        for (uint32_t x = grid.xStart; x <= grid.xEnd; x++) {
            uint16_t sample = samples[y * 3904 + x];
            if (sample > checkLevel) {
                std::string line = whiteLine(n, x, y, sample);
                if (n == 0)
                    out.log += "*Check Pixcel Defect Dark Data\r\n";
                out.log += line;
                n++;
                if (n > detectMaxCount) {
                    out.count = n;
                    out.result = 18002;
                    return out;
                }
            }
        }
    }
    out.count = n;
    return out;
}

} // namespace pixadj::reference
