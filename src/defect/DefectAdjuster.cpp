#include "defect/DefectAdjuster.h"

#include <cstdint>
#include <optional>

#include "defect/StandardFile.h"
#include "defect/WindowRefresher.h"
#include "entry/AdjustmentState.h"
#include "platform/MessageBox.h"
#include "platform/WorkingFiles.h"

namespace pixadj {

DefectAdjuster::DefectAdjuster(WindowRefresher& window) : window_(window)
{
    AdjustmentState& state = adjustmentState();
    state.tableWritten = 0;

    // Every block is allocated in this order, zero-filled, up to the first
    // one that cannot be had; those before it stay until destruction. A list
    // block of detectMaxCount x 12 + 1000 bytes holds detectMaxCount + 83
    // entries; it is rounded up to whole entries so that it has at least
    // those bytes. Sizes are 64-bit and never wrap; a list whose capacity
    // does not fit a 32-bit count, or a block the process cannot allocate,
    // fails the construction.
    const uint64_t listBytes = uint64_t{state.detectMaxCount} * sizeof(DefectEntry) + LIST_EXTRA_BYTES;
    const uint64_t listBlock = (listBytes + sizeof(DefectEntry) - 1) / sizeof(DefectEntry);
    const uint64_t capacity = listBytes / sizeof(DefectEntry);
    const bool allocated = rawFile.allocate(RAW_FILE_BYTES) &&
                           samples.allocate(SAMPLES_BYTES / sizeof(uint16_t)) &&
                           capacity <= UINT32_MAX && foundList.allocate(listBlock) && ch0Field1List.allocate(listBlock) &&
                           ch0Field2List.allocate(listBlock) && ch1Field1List.allocate(listBlock) &&
                           ch1Field2List.allocate(listBlock) && scratchList.allocate(listBlock) &&
                           tableBuffer.allocate(TABLE_BUFFER_BYTES);
    if (!allocated) {
        lastResult = 0;
        return;
    }
    listCapacity_ = static_cast<uint32_t>(capacity);
    if (readAreaStandard() != 1)
        lastResult = 0;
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
    const std::string message = StandardFile::read(*file, grid);
    if (!message.empty()) {
        showMessageBox(message, MessageIcon::Stop);
        return 0;
    }
    return 1;
}

ResultCode DefectAdjuster::advanceProgress()
{
    stepProgress();
    return lastResult;
}

void DefectAdjuster::stepProgress()
{
    adjustmentState().progressPercent += 10;
    window_.refreshNow();
}

void DefectAdjuster::publishLog(const std::string& text)
{
    AdjustmentState& state = adjustmentState();
    state.pendingLogText += text;
    window_.refreshNow();
    state.pendingLogText.clear();
}

} // namespace pixadj
