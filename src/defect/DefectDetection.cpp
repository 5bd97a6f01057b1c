/*
 * Runs capture, level check and pixel scan in a fixed order, once per exposure when detecting and
 * a single time when checking. Each capture refills the one samples_ buffer, so an exposure must
 * be judged before the next is taken. A fresh DefectCollector in each call carries the count
 * through the scans, and recordInto turns its limit into the signal that stops them. White
 * detection continues from the count it is handed, while the other three start from 0.
 */
#include "defect/DefectDetection.h"

#include <cstdio>

#include "defect/DefectCollector.h"
#include "defect/DetectionHost.h"
#include "defect/DeviationJudge.h"
#include "platform/WorkingFiles.h"

namespace pixadj {

namespace {

const char* const BLACK_HEADING = "*Pixcel Defect Data\r\n";
const char* const WHITE_HEADING = "*Pixcel Defect Dark Data\r\n";
const char* const BLACK_CHECK_HEADING = "\r\n*Check Pixcel Defect Data\r\n";
const char* const WHITE_CHECK_HEADING = "*Check Pixcel Defect Dark Data\r\n";
const char* const CHECK_RELEASE_LINE = " Check Release \r\n";

std::string beforeCountLine(uint32_t count)
{
    char line[64];
    std::snprintf(line, sizeof line, " Before Defect Count = %d\r\n", static_cast<int>(count));
    return line;
}

// The scans' handler: each failing pixel is recorded once (a check keeps no
// list, so nothing is a repeat there); a count above detectMaxCount ends the
// scan at that pixel.
AreaScan::HitHandler recordInto(DefectCollector& collector)
{
    // The handler holds the collector by reference and must not outlive it. A hit at x 5, y 2 is
    // looked up as position 2 * 3904 + 5 = 7813.
    return [&collector](const AreaScan::Hit& hit) {
        if (!collector.isRepeat(hit.y * PIXELS_PER_LINE + hit.x))
            collector.add(hit.x, hit.y, hit.sample, hit.reference);
        // The limit is tested after recording: with detectMaxCount 100, the 101st new pixel is
        // still logged and counted, then false ends the scan.
        return !collector.overLimit();
    };
}

} // namespace

// The host and grid are kept by reference and samples by pointer, so all three must outlive this
// object.
DefectDetection::DefectDetection(DetectionHost& host, const uint16_t* samples, const AreaGrid& grid)
    : host_(host), samples_(samples), grid_(grid), index_(grid)
{
}

ResultCode DefectDetection::captureAndStep()
{
    const ResultCode captured = host_.captureExposure();
    host_.stepProgress();
    return captured;
}

ResultCode DefectDetection::detectBlack(const BlackSettings& settings, DefectEntry* list, uint32_t capacity,
                                        PositionSet& recorded, uint32_t& count, BlockAverages& averages,
                                        uint16_t& grLevel)
{
    WorkingFiles::remove("Defect.txt");
    DefectCollector collector(host_, DefectCollector::LineStyle::Deviation, BLACK_HEADING, settings.detectMaxCount,
                              list, capacity, 0, &recorded);
    DeviationJudge judge(settings.thresholdPercent);
    // The collector lives outside the loop, so a pixel that fails in several exposures counts
    // once. With exposureCount 0 nothing is captured, grLevel stays untouched and the count comes
    // out as 0.
    for (uint32_t exposure = 0; exposure < settings.exposureCount; ++exposure) {
        if (const ResultCode captured = captureAndStep(); captured != RESULT_OK)
            return captured;
        // Stored before the range test, so the caller also gets the level that was refused. Both
        // bounds are themselves accepted.
        grLevel = AreaScan::centreGrLevel(samples_);
        if (grLevel < settings.grLevelMin || grLevel > settings.grLevelMax)
            return RESULT_GR_LEVEL_ERROR;
        // The averages must come from this same exposure, since the scan compares its samples with
        // them; the caller is left with those of the last exposure scanned.
        AreaScan::blockAverages(samples_, grid_, index_, averages);
        if (!AreaScan::scanDeviation(samples_, grid_, index_, averages, judge, recordInto(collector)))
            return RESULT_COUNT_OVER_ERROR;
    }
    count = collector.count();
    return RESULT_OK;
}

ResultCode DefectDetection::detectWhite(const WhiteSettings& settings, DefectEntry* list, uint32_t capacity,
                                        PositionSet& recorded, uint32_t& count, uint16_t& grLevel)
{
    WorkingFiles::remove("Defect2.txt");
    host_.publishLog(beforeCountLine(count));
    // Starting from the incoming count makes new indices follow the entries already listed, and
    // makes detectMaxCount bound the old and new entries together.
    DefectCollector collector(host_, DefectCollector::LineStyle::Level, WHITE_HEADING, settings.detectMaxCount, list,
                              capacity, count, &recorded);
    for (uint32_t exposure = 0; exposure < settings.exposureCount; ++exposure) {
        if (const ResultCode captured = captureAndStep(); captured != RESULT_OK)
            return captured;
        grLevel = AreaScan::centreGrLevel(samples_);
        // A capture or dark level error leaves count at its incoming value, even if earlier
        // exposures have already added entries to the list.
        if (grLevel > settings.darkLevelLimit)
            return RESULT_DARK_LEVEL_ERROR;
        if (!AreaScan::scanLevel(samples_, grid_, settings.adjustLevel, recordInto(collector))) {
            count = collector.count();
            return RESULT_DARK_COUNT_OVER_ERROR;
        }
    }
    count = collector.count();
    return RESULT_OK;
}

ResultCode DefectDetection::checkBlack(double checkPercent, uint32_t detectMaxCount, uint32_t& count,
                                       BlockAverages& averages)
{
    host_.publishLog(CHECK_RELEASE_LINE);
    ResultCode captured = host_.captureExposure();
    if (captured != RESULT_OK)
        return captured;
    AreaScan::blockAverages(samples_, grid_, index_, averages);
    DefectCollector collector(host_, DefectCollector::LineStyle::Deviation, BLACK_CHECK_HEADING, detectMaxCount,
                              nullptr, 0, 0, nullptr);
    DeviationJudge judge(checkPercent);
    if (!AreaScan::scanDeviation(samples_, grid_, index_, averages, judge, recordInto(collector)))
        return RESULT_COUNT_OVER_ERROR;
    count = collector.count();
    // Progress moves only after a completed scan here; a failed capture or an exceeded limit
    // returns before this step.
    host_.stepProgress();
    return RESULT_OK;
}

ResultCode DefectDetection::checkWhite(uint16_t checkLevel, uint32_t detectMaxCount, uint32_t& count)
{
    host_.publishLog(CHECK_RELEASE_LINE);
    if (const ResultCode captured = captureAndStep(); captured != RESULT_OK)
        return captured;
    DefectCollector collector(host_, DefectCollector::LineStyle::Level, WHITE_CHECK_HEADING, detectMaxCount, nullptr, 0,
                              0, nullptr);
    bool completed = AreaScan::scanLevel(samples_, grid_, checkLevel, recordInto(collector));
    // Read after the scan and before the result is chosen, so count is set on both outcomes.
    count = collector.count();
    return completed ? RESULT_OK : RESULT_DARK_COUNT_OVER_ERROR;
}

} // namespace pixadj
