#pragma once

#include <cstdint>
#include <string>

#include "defect/DefectEntry.h"

namespace pixadj {

class DetectionHost;
class PositionSet;

// Records the failing pixels of a detection or a release check: each new one
// is logged with its index (the count before it), paced by a wait of 10 ms,
// under a heading that precedes the first line only when the count was 0, and
// written into the list when one is kept. A detection keeps a list and looks
// up repeats in constant time in a position set; a check keeps neither.
class DefectCollector {
public:
    // How a line reads: with the block level and the percentage (compensation
    // 1), or with the level alone (compensation 2).
    enum class LineStyle {
        Deviation,
        Level
    };

    // list (may be null) holds capacity entries, the first count of which are
    // already recorded; recorded (borrowed, empty, null without a list) takes
    // the positions of the list; maxCount is detectMaxCount.
    DefectCollector(DetectionHost& host, LineStyle style, std::string heading, uint32_t maxCount, DefectEntry* list,
                    uint32_t capacity, uint32_t count, PositionSet* recorded);
    DefectCollector(const DefectCollector&) = delete;
    DefectCollector& operator=(const DefectCollector&) = delete;

    // Whether the position is among the entries recorded so far.
    bool isRepeat(uint32_t position) const;

    // Logs and records a new failing pixel.
    void add(uint32_t x, uint32_t y, uint16_t sample, uint16_t reference);

    // The count now exceeds detectMaxCount.
    bool overLimit() const { return count_ > maxCount_; }

    uint32_t count() const { return count_; }

    // The log line of a failing pixel.
    static std::string formatLine(LineStyle style, uint32_t index, uint32_t x, uint32_t y, uint16_t sample,
                                  uint16_t reference);

private:
    DetectionHost& host_;
    LineStyle style_;
    std::string heading_;
    uint32_t maxCount_;
    DefectEntry* list_;
    uint32_t capacity_;
    uint32_t count_;
    PositionSet* recorded_;
};

} // namespace pixadj
