/*
 * Expands the area grid into lookup tables that give the block of each column and row. The
 * constructor fills the column table first, because the runs of columns are then built from it.
 */
#include "defect/BlockIndex.h"

#include <algorithm>

namespace pixadj {

namespace {

// Fills starts with the first coordinate of each block and owners with the
// first block containing each coordinate of the frame.
template <std::size_t N>
uint32_t indexBlocks(uint32_t areaStart, uint32_t division, const uint16_t* sizes,
                     std::array<uint32_t, AREA_MAX_DIVISION>& starts, std::array<uint8_t, N>& owners)
{
    owners.fill(BlockIndex::NO_BLOCK);
    uint32_t count = std::min(division, AREA_MAX_DIVISION);
    uint64_t start = areaStart;
    for (uint32_t block = 0; block < count; ++block) {
        starts[block] = static_cast<uint32_t>(start);
        // In a frame 3904 wide, a block starting at 3900 with size 10 ends at 3904, so no write
        // leaves owners; a block starting past the frame owns nothing.
        uint64_t end = std::min<uint64_t>(start + sizes[block], N);
        for (uint64_t coordinate = start; coordinate < end; ++coordinate) {
            if (owners[coordinate] == BlockIndex::NO_BLOCK)
                owners[coordinate] = static_cast<uint8_t>(block);
        }
        start += sizes[block];
    }
    return count;
}

} // namespace

BlockIndex::BlockIndex(const AreaGrid& grid)
{
    columnBlockCount_ = indexBlocks(grid.xStart, grid.xDivision, grid.xSize, columnStarts_, columns_);
    rowBlockCount_ = indexBlocks(grid.yStart, grid.yDivision, grid.ySize, rowStarts_, rows_);

    uint32_t last = std::min(grid.xEnd, PIXELS_PER_LINE - 1);
    for (uint32_t x = grid.xStart; x <= last; ++x) {
        uint8_t block = columns_[x];
        if (block == NO_BLOCK)
            continue;
        // Both tests matter: a change of block or a skipped column starts a new run.
        if (!runs_.empty() && runs_.back().block == block && runs_.back().last + 1 == x)
            runs_.back().last = x;
        else
            runs_.push_back({x, x, block});
    }
}

} // namespace pixadj
