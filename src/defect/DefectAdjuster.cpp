#include "defect/DefectAdjuster.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "camera/AdjustmentState.h"
#include "defect/PositionSet.h"
#include "defect/StandardFile.h"
#include "defect/WindowRefresher.h"
#include "platform/MessageBox.h"
#include "platform/WorkingFiles.h"

namespace pixadj {

DefectAdjuster::DefectAdjuster(AdjustmentState& state, WindowRefresher& window) : state_(state), window_(window)
{
    state.tableWritten = 0;

    // Every block is allocated in this order, zero-filled, up to the first
    // one that cannot be had; those before it stay until destruction. A list
    // block of detectMaxCount x 12 + 1000 bytes holds detectMaxCount + 83
    // entries; it is rounded up to whole entries so that it has at least
    // those bytes. After the table buffer come the stages' work space, so
    // that no stage allocates during the run: a sort key for each entry of a
    // list (8 bytes each) and the repeat bits of a detection (a bit for each
    // pixel of the frame). Sizes are 64-bit and never wrap; a list whose
    // capacity does not fit a 32-bit count, or a block the process cannot
    // allocate, fails the construction.
    const uint64_t listBytes = uint64_t{state.detectMaxCount} * sizeof(DefectEntry) + LIST_EXTRA_BYTES;
    const uint64_t listBlock = (listBytes + sizeof(DefectEntry) - 1) / sizeof(DefectEntry);
    const uint64_t capacity = listBytes / sizeof(DefectEntry);
    const bool allocated = rawFile_.allocate(RAW_FILE_BYTES) && samples_.allocate(SAMPLES_BYTES / sizeof(uint16_t)) &&
                           capacity <= UINT32_MAX && foundList_.allocate(listBlock) &&
                           ch0Field1List_.allocate(listBlock) && ch0Field2List_.allocate(listBlock) &&
                           ch1Field1List_.allocate(listBlock) && ch1Field2List_.allocate(listBlock) &&
                           scratchList_.allocate(listBlock) && tableBuffer_.allocate(TABLE_BUFFER_BYTES) &&
                           sortKeys_.allocate(capacity) && repeatBits_.allocate(PositionSet::WORDS);
    if (!allocated) {
        lastResult_ = 0;
        return;
    }
    listCapacity_ = static_cast<uint32_t>(capacity);
    if (readAreaStandard() != 1) {
        lastResult_ = 0;
        return;
    }
    RecordedCompensation::Area& area = record_.area;
    area.read = true;
    area.xStart = grid_.xStart;
    area.xEnd = grid_.xEnd;
    area.yStart = grid_.yStart;
    area.yEnd = grid_.yEnd;
    area.columnWidths.assign(grid_.xSize, grid_.xSize + std::min(grid_.xDivision, AREA_SIZE_SLOTS));
    area.rowHeights.assign(grid_.ySize, grid_.ySize + std::min(grid_.yDivision, AREA_SIZE_SLOTS));
}

DefectAdjuster::~DefectAdjuster() = default;

int DefectAdjuster::readAreaStandard()
{
    const std::optional<std::string> file = WorkingFiles::read(STANDARD_FILE_NAME, STANDARD_FILE_MAX_BYTES);
    // The messages of the area standard file are English whatever the language.
    if (!file) {
        showMessageBox(MESSAGE_STANDARD_NOT_FOUND, MessageIcon::Stop);
        return 0;
    }
    const std::string message = StandardFile::read(*file, grid_);
    if (!message.empty()) {
        showMessageBox(message, MessageIcon::Stop);
        return 0;
    }
    return 1;
}

ResultCode DefectAdjuster::advanceProgress()
{
    stepProgress();
    return lastResult_;
}

void DefectAdjuster::stepProgress()
{
    state_.progressPercent += 10;
    window_.refreshNow();
}

void DefectAdjuster::publishLog(const std::string& text)
{
    state_.pendingLogText += text;
    window_.refreshNow();
    state_.pendingLogText.clear();
}

ChannelFieldLists DefectAdjuster::channelFieldLists()
{
    ChannelFieldLists lists;
    lists.room = {
        std::span<DefectEntry>(ch0Field1List_.data(), listCapacity_),
        std::span<DefectEntry>(ch1Field1List_.data(), listCapacity_),
        std::span<DefectEntry>(ch0Field2List_.data(), listCapacity_),
        std::span<DefectEntry>(ch1Field2List_.data(), listCapacity_),
    };
    return lists;
}

} // namespace pixadj
