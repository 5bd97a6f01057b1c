#include "defect/DefectCollector.h"

#include <cstdio>
#include <utility>

#include "defect/DetectionHost.h"
#include "defect/DeviationJudge.h"
#include "defect/PositionSet.h"
#include "platform/Clock.h"

namespace pixadj {

namespace {

// The log is paced: every logged pixel costs this wait.
constexpr uint32_t LINE_WAIT_MS = 10;

} // namespace

DefectCollector::DefectCollector(DetectionHost& host, LineStyle style, std::string heading, uint32_t maxCount,
                                 DefectEntry* list, uint32_t capacity, uint32_t count, PositionSet* recorded)
    : host_(host)
    , style_(style)
    , heading_(std::move(heading))
    , maxCount_(maxCount)
    , list_(list)
    , capacity_(capacity)
    , count_(count)
    , recorded_(recorded)
{
    if (!list_)
        return;
    for (uint32_t i = 0; i < count_ && i < capacity_; ++i)
        recorded_->insert(list_[i].position);
}

bool DefectCollector::isRepeat(uint32_t position) const
{
    return recorded_ && recorded_->contains(position);
}

void DefectCollector::add(uint32_t x, uint32_t y, uint16_t sample, uint16_t reference)
{
    std::string line = formatLine(style_, count_, x, y, sample, reference);
    sleepMs(LINE_WAIT_MS);
    uint32_t position = y * PIXELS_PER_LINE + x;
    // A count already above detectMaxCount (entries read back from the camera
    // can fill the whole list) ends the detection with this pixel: it is
    // logged and counted, but there is no room left to write it.
    if (list_ && count_ < capacity_) {
        list_[count_] = DefectEntry{position, sample, reference, 0, {0, 0, 0}};
        recorded_->insert(position);
    }
    if (count_ == 0)
        host_.setPendingLog(heading_);
    host_.publishLog(line);
    host_.notePixel(x, y, sample, reference);
    ++count_;
}

std::string DefectCollector::formatLine(LineStyle style, uint32_t index, uint32_t x, uint32_t y, uint16_t sample,
                                        uint16_t reference)
{
    char line[160];
    if (style == LineStyle::Deviation) {
        std::snprintf(line, sizeof line, "[%d] (%d,%d) = %d[LSB] Area=%d[LSB] ( %3.1f[%%])\r\n",
                      static_cast<int>(index), static_cast<int>(x), static_cast<int>(y), sample, reference,
                      DeviationJudge::percentOf(sample, reference));
    } else {
        std::snprintf(line, sizeof line, "[%d] (%d,%d) = %d[LSB]\r\n", static_cast<int>(index), static_cast<int>(x),
                      static_cast<int>(y), sample);
    }
    return line;
}

} // namespace pixadj
