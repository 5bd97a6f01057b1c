#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "defect/AreaGrid.h"
#include "defect/DefectEntry.h"

namespace pixadj {

// The column block of every column and the row block of every row of an area
// grid, decided once per grid so that a scan needs no search per pixel. A
// coordinate belongs to the first block, counted from 0, whose range
// start <= coordinate < start + size contains it; a coordinate that no block
// contains has NO_BLOCK and is not judged. At most AREA_MAX_DIVISION blocks
// per direction exist (the block tables hold no more).
class BlockIndex {
public:
    static constexpr uint8_t NO_BLOCK = 0xFF;

    // Consecutive columns of the area, left to right, that lie in one block.
    struct ColumnRun {
        uint32_t first;
        uint32_t last;
        uint8_t block;
    };

    explicit BlockIndex(const AreaGrid& grid);

    // Column x of the frame (x < PIXELS_PER_LINE), row y (y < SENSOR_LINES).
    uint8_t columnBlock(uint32_t x) const { return columns_[x]; }
    uint8_t rowBlock(uint32_t y) const { return rows_[y]; }

    // First column of column block j and first row of row block i: the area's
    // start plus the sizes of the blocks before it.
    uint32_t columnBlockStart(uint32_t j) const { return columnStarts_[j]; }
    uint32_t rowBlockStart(uint32_t i) const { return rowStarts_[i]; }

    uint32_t columnBlockCount() const { return columnBlockCount_; }
    uint32_t rowBlockCount() const { return rowBlockCount_; }

    // The columns of the area inside the frame that some block contains.
    const std::vector<ColumnRun>& columnRuns() const { return runs_; }

private:
    std::array<uint8_t, PIXELS_PER_LINE> columns_;
    std::array<uint8_t, SENSOR_LINES> rows_;
    std::array<uint32_t, AREA_MAX_DIVISION> columnStarts_ = {};
    std::array<uint32_t, AREA_MAX_DIVISION> rowStarts_ = {};
    uint32_t columnBlockCount_ = 0;
    uint32_t rowBlockCount_ = 0;
    std::vector<ColumnRun> runs_;
};

} // namespace pixadj
